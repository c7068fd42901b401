// The picture of a probed page end to end: yt-dlp reads the page's poster, a JPEG made by
// ffmpeg on a local HTTPS host with a throwaway CA; the link probe fetches it with the
// program's own client, trusting that CA through the tool context, and its job decodes it.
// A poster that is not a picture is fetched but never shown. KORVANE_TEST_YT_DLP=/path/to/yt-dlp
// in the environment runs it with another yt-dlp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/link_probe.h"
#include "corpus.h"
#include "integration/tools/release_host.h"
#include "support/job_error.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

// A page on the corpus's server with a video whose poster is picture.
std::string page_with_poster(const std::string& name, const std::string& picture) {
    const auto folder = std::filesystem::path(KORVANE_CORPUS) / "pages";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".html"), std::ios::binary)
        << "<!DOCTYPE html>\n<html><head><title>" << name << "</title></head><body>\n"
        << "<video poster=\"" << picture << "\" controls>"
        << "<source src=\"/progressive/clip.mp4\" type=\"video/mp4\"></video>\n</body></html>\n";
    return MediaCorpus::server->url("/pages/" + name + ".html");
}

// Probes link through the App and runs frames until its picture's fetch has ended.
void probe_until_thumbnail(App& app, const std::string& link) {
    app.edit_settings().url = link;
    const auto t0 = std::chrono::steady_clock::now();
    poll_link_probe(app, t0);
    poll_link_probe(app, t0 + kProbeDelay);  // due: started
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        poll_link_probe(app);
        const LinkProbe& probe = app.link_probe();
        if (probe.status == ProbeStatus::Failed) break;
        if (probe.status == ProbeStatus::Done &&
            (probe.result->thumbnail.empty() || probe.thumbnails.contains(probe.result->thumbnail)))
            break;
    }
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done) << app.link_probe().error;
}

TEST(ProbeThumbnail, PosterOverHttpsIsFetchedAndDecoded) {
    test::ReleaseHost host;
    const auto poster = host.root() / "poster.jpg";
    ASSERT_EQ(std::system((std::string(KORVANE_FFMPEG) +
                           " -y -loglevel error -f lavfi -i testsrc2=size=320x180 -frames:v 1 '" +
                           poster.string() + "'")
                              .c_str()),
              0);
    std::ofstream(host.root() / "not-a-picture.jpg", std::ios::binary)
        << "<html><body>Not found, but said with 200</body></html>\n";

    test::TempDir dir;
    App app = make_app(make_tools(dir.path() / "tools", true, test_yt_dlp()), dir.path() / "out",
                       host.ca_file());

    const std::string picture = host.url("/files/poster.jpg");
    probe_until_thumbnail(app, page_with_poster("with-poster", picture));
    EXPECT_TRUE(
        app.link_probe().result->title.starts_with("with-poster"))  // "(1)": its first video
        << app.link_probe().result->title;
    EXPECT_EQ(app.link_probe().result->thumbnail, picture);
    const ThumbnailImage* image = probed_thumbnail(app);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 180);
    EXPECT_EQ(image->rgba.size(), 320u * 180u * 4u);

    // Served with 200, so fetched; the card has nothing it could show.
    const std::string other = host.url("/files/not-a-picture.jpg");
    probe_until_thumbnail(app, page_with_poster("with-a-page-for-poster", other));
    EXPECT_EQ(app.link_probe().result->thumbnail, other);
    EXPECT_TRUE(app.link_probe().thumbnails.contains(other));
    EXPECT_EQ(probed_thumbnail(app), nullptr);
}

}  // namespace
}  // namespace korvane
