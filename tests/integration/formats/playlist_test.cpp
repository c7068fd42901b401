// Links to a list, as Debian's yt-dlp reads one without a site of its own: a podcast-style RSS
// feed whose items enclose clips of the corpus. Every item is downloaded, an item that fails
// does not end the others, the bar names the item, and Cancel ends the whole list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/progress_bar_text.h"
#include "corpus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

// Writes a feed of (title, path on the server) items into the served corpus; its URL.
std::string write_feed(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& items) {
    const auto folder = std::filesystem::path(KORVANE_CORPUS) / "feeds";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (name + ".rss"), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\"><channel><title>"
        << name << "</title>\n";
    for (const auto& [title, path] : items)
        out << "<item><title>" << title << "</title><enclosure url=\""
            << MediaCorpus::server->url(path) << "\" type=\"video/mp4\"/></item>\n";
    out << "</channel></rss>\n";
    return MediaCorpus::server->url("/feeds/" + name + ".rss");
}

std::vector<std::string> file_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& file : files_in(dir))
        names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where each line starts in the log, or npos.
std::vector<std::size_t> positions(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<std::size_t> at;
    for (const std::string& line : lines)
        at.push_back(log.find(line));
    return at;
}

TEST(Playlist, EveryItemIsDownloadedAndAFailedOneEndsNoOther) {
    test::TempDir dir;
    std::vector<App> apps;
    // A clip, one that is not there, and an HLS clip.
    App failing = make_app(make_tools(dir / "tools-failing", true), dir / "out-failing");
    failing.video_format = "mp4";
    failing.video_quality = "best";
    failing.url = write_feed("failing", {{"One", "/progressive/clip.mp4"},
                                         {"Two", "/missing/clip.mp4"},
                                         {"Three", "/hls/master.m3u8"}});
    apps.push_back(std::move(failing));
    // The sound of two clips, in Japanese.
    App sound = make_app(make_tools(dir / "tools-sound", true), dir / "out-sound");
    sound.language = Language::Japanese;
    sound.video_format = "m4a";
    sound.video_quality = "best";
    sound.url =
        write_feed("sound", {{"One", "/progressive/clip.mp4"}, {"Two", "/dash-avc/manifest.mpd"}});
    apps.push_back(std::move(sound));
    for (App& app : apps)
        app.start_download();
    run_all(apps);

    const App& a = apps[0];
    SCOPED_TRACE(a.log);
    ASSERT_FALSE(a.is_downloading);
    EXPECT_EQ(a.status,
              "Downloaded 2 of 3 items; 1 failed: [generic] Unable to download webpage: HTTP "
              "Error 404: Not Found");
    EXPECT_EQ(file_names(dir / "out-failing"), (std::vector<std::string>{"One.mp4", "Three.mp4"}));
    // Each item's lines are in the log, in the order of the items.
    const auto at = positions(a.log, {"[download] Downloading item 1 of 3", "One.mp4",
                                      "[download] Downloading item 2 of 3", "HTTP Error 404",
                                      "[download] Downloading item 3 of 3", "Three.mp4"});
    for (std::size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << i;
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
    EXPECT_LT(at[2], at[4]);
    EXPECT_LT(at[4], at[5]);
    // Which item an error line counts against depends on when it arrives: yt-dlp writes
    // errors to stderr and item lines to stdout, two pipes read apart. The count is exact.
    EXPECT_EQ(a.playlist.failed_count(), 1u);

    const App& b = apps[1];
    EXPECT_EQ(b.status, "ダウンロードが完了しました: 全 2 件。") << b.log;
    EXPECT_EQ(file_names(dir / "out-sound"), (std::vector<std::string>{"One.m4a", "Two.m4a"}));
    for (const char* name : {"One.m4a", "Two.m4a"}) {
        const nlohmann::json info = probe(dir / "out-sound" / name);
        ASSERT_EQ(info["streams"].size(), 1u) << name;
        EXPECT_EQ(info["streams"][0]["codec_name"], "aac") << name;
    }
}

// The second item comes slowly: the bar names it with its own progress, and Cancel then ends
// the list there, the third item never started.
TEST(Playlist, CancelEndsTheWholeList) {
    test::TempDir dir;
    App app = make_app(make_tools(dir / "tools", true), dir / "out");
    app.video_format = "mp4";
    app.video_quality = "best";
    app.url = write_feed("slow", {{"One", "/progressive/clip.mp4"},
                                  {"Two", "/slow/progressive/clip.mp4"},
                                  {"Three", "/progressive/clip.mp4"}});
    app.start_download();
    const auto bar = [&app] {
        return progress_bar_text(app.progress, app.is_downloading, app.progress_speed,
                                 app.progress_eta, "ETA", app.playlist_item_text());
    };
    std::vector<std::string> bars;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (app.is_downloading && std::chrono::steady_clock::now() < deadline) {
        app.drain_download_events();
        if (bars.empty() || bars.back() != bar()) bars.push_back(bar());
        if (app.playlist.current.item == 2 && app.progress > 0.0f) break;
        std::this_thread::sleep_for(20ms);
    }
    SCOPED_TRACE(app.log);
    ASSERT_TRUE(app.is_downloading);
    ASSERT_EQ(app.playlist.current.item, 2u);
    EXPECT_TRUE(bar().starts_with("item 2 of 3 · ")) << bar();
    EXPECT_LT(app.progress, 1.0f);
    // Item 1 was on the bar before item 2.
    const auto first = std::find_if(bars.begin(), bars.end(), [](const std::string& text) {
        return text.starts_with("item 1 of 3");
    });
    const auto second = std::find_if(bars.begin(), bars.end(), [](const std::string& text) {
        return text.starts_with("item 2 of 3");
    });
    EXPECT_LT(first, second);

    app.cancel_download();
    std::vector<App> apps;
    apps.push_back(std::move(app));
    run_all(apps);
    const App& done = apps[0];
    ASSERT_FALSE(done.is_downloading);
    EXPECT_EQ(done.status, "Download cancelled at item 2 of 3.");
    EXPECT_EQ(done.log.find("Downloading item 3 of 3"), std::string::npos);
    const auto names = file_names(dir / "out");
    EXPECT_NE(std::find(names.begin(), names.end(), "One.mp4"), names.end());
    for (const std::string& name : names)
        EXPECT_FALSE(name.starts_with("Three")) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Two.mp4"), names.end());
}

}  // namespace
}  // namespace korvane
