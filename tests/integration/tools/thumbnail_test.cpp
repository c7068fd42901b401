// The picture of a probed link, fetched with the program's own HTTPS client from a local host
// with a throwaway CA and decoded by the fetch's job: kept when it fits, skipped over 4 MB, when
// it is not https, not a picture, or not done within the fetch's deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "release_host.h"
#include "support/fake_jobs.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Shows a link whose probe named picture, and runs frames until the picture's fetch has ended.
const ThumbnailImage* fetched_thumbnail(App& app, test::FakeJobs& jobs,
                                        const std::string& picture) {
    auto result = std::make_shared<ProbeResult>();
    result->title = "clip";
    result->thumbnail = picture;
    const std::string link = "https://v/?of=" + picture;  // a link of its own for each picture
    EXPECT_TRUE(test::show_probe_answer(app, jobs, link, result));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        poll_link_probe(app);
        if (app.link_probe().thumbnails.contains(picture)) break;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(app.link_probe().thumbnails.contains(picture)) << picture;
    return probed_thumbnail(app);
}

// The App's probes are the test's answers; its thumbnails are fetched for real.
struct Thumbnail : testing::Test {
    test::ReleaseHost host;
    test::TempDir dir;
    test::FakeJobs jobs;
    std::optional<App> app;

    void SetUp() override { make_app(kThumbnailDeadline); }
    void make_app(std::chrono::milliseconds thumbnail_deadline) {
        jobs.real = {JobKind::Thumbnail};
        AppServices services;
        services.tools.directory = dir.path();
        services.tools.sources.ca_file = host.ca_file();
        services.start_job = jobs.starter();
        services.thumbnail_deadline = thumbnail_deadline;
        app.emplace(std::move(services));
    }
    const ThumbnailImage* fetched(const std::string& picture) {
        return fetched_thumbnail(*app, jobs, picture);
    }
};

TEST_F(Thumbnail, FetchedWithinItsLimit) {
    host.publish("small.png", test::png_picture(32, 18));
    host.publish("large.png", std::string(kThumbnailLimit + 1, 'j'));
    host.publish("page.png", "<html><body>Not found, but said with 200</body></html>\n");
    host.publish("huge.png", test::png_header_only(16000, 16000));

    const ThumbnailImage* small = fetched(host.url("/files/small.png"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 32);
    EXPECT_EQ(small->height, 18);
    for (const char* refused :
         {"/files/large.png", "/files/missing.png", "/files/page.png", "/files/huge.png"})
        EXPECT_EQ(fetched(host.url(refused)), nullptr) << refused;
    // Plain http is not asked at all.
    EXPECT_EQ(fetched("http://127.0.0.1:9/picture.jpg"), nullptr);
}

// A host that sends a piece every 700 ms never stalls, but the whole fetch has a deadline; the
// server ends its reply by itself.
TEST_F(Thumbnail, ASlowHostMeetsTheFetchsDeadline) {
    host.publish("slow.png", test::png_picture(32, 18));
    make_app(1s);
    EXPECT_EQ(fetched(host.url("/slow/700/slow.png")), nullptr);
    // The same picture, served at once, is shown.
    EXPECT_NE(fetched(host.url("/files/slow.png")), nullptr);
}

}  // namespace
}  // namespace korvane
