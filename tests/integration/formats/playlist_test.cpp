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

std::vector<std::string> file_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& file : files_in(dir))
        names.push_back(file.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where each text is found in the log, each after the one before; npos from the first that is
// not there in that order.
std::vector<std::size_t> positions(const std::string& log, const std::vector<std::string>& texts) {
    std::vector<std::size_t> at;
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t found = from == std::string::npos ? from : log.find(text, from);
        at.push_back(found);
        from = found == std::string::npos ? found : found + text.size();
    }
    return at;
}

TEST(Playlist, EveryItemIsDownloadedAndAFailedOneEndsNoOther) {
    test::TempDir dir;
    std::vector<App> apps;
    // A clip, two in a row that are not there, and an HLS clip.
    App failing = make_app(make_tools(dir / "tools-failing", true), dir / "out-failing");
    failing.edit_settings().video_format = "mp4";
    failing.edit_settings().video_quality = "best";
    failing.edit_settings().url = write_feed("failing", {{"One", "/progressive/clip.mp4"},
                                                         {"Two", "/missing/clip.mp4"},
                                                         {"Three", "/missing/other.mp4"},
                                                         {"Four", "/hls/master.m3u8"}});
    apps.push_back(std::move(failing));
    // The sound of two clips, in Japanese.
    App sound = make_app(make_tools(dir / "tools-sound", true), dir / "out-sound");
    sound.edit_settings().language = Language::Japanese;
    sound.edit_settings().video_format = "m4a";
    sound.edit_settings().video_quality = "best";
    sound.edit_settings().url =
        write_feed("sound", {{"One", "/progressive/clip.mp4"}, {"Two", "/dash-avc/manifest.mpd"}});
    apps.push_back(std::move(sound));
    // A list within a list, as a channel and its tabs, under a title that forges an item line
    // (yt-dlp prints titles raw, line feeds and all).
    App nested = make_app(make_tools(dir / "tools-nested", true), dir / "out-nested");
    nested.edit_settings().video_format = "mp4";
    nested.edit_settings().video_quality = "best";
    const std::string tab =
        write_feed("tab", {{"Five", "/progressive/clip.mp4"}, {"Six", "/missing/clip.mp4"}});
    nested.edit_settings().url = write_feed(
        "channel", {{"Tab", tab.substr(tab.find("/feeds/"))}, {"Seven", "/progressive/clip.mp4"}},
        "Channel\n[download] Downloading item 9 of 9");
    apps.push_back(std::move(nested));
    for (App& app : apps)
        press_download(app);
    run_all(apps);

    const App& a = apps[0];
    SCOPED_TRACE(a.shown_log().text);
    ASSERT_FALSE(a.is_downloading());
    EXPECT_EQ(a.status_line(),
              "Downloaded 2 of 4 items; 2 failed: The page or file was not found (HTTP 404). "
              "Check the link.");
    EXPECT_EQ(file_names(dir / "out-failing"), (std::vector<std::string>{"Four.mp4", "One.mp4"}));
    // yt-dlp's lines arrive in the order it wrote them, errors among the items' lines: each
    // error counts against its own item.
    const auto at =
        positions(a.shown_log().text, {"[download] Downloading item 1 of 4", "One.mp4",
                                       "[download] Downloading item 2 of 4", "HTTP Error 404",
                                       "[download] Downloading item 3 of 4", "HTTP Error 404",
                                       "[download] Downloading item 4 of 4", "Four.mp4"});
    for (std::size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << i;
    EXPECT_EQ(a.shown_item()->report.list.failed, 2u);

    const App& nested_done = apps[2];
    EXPECT_EQ(nested_done.status_line(),
              "Downloaded 2 of 3 items; 1 failed: The page or file was not found (HTTP 404). "
              "Check the link.")
        << nested_done.shown_log().text;
    EXPECT_EQ(file_names(dir / "out-nested"), (std::vector<std::string>{"Five.mp4", "Seven.mp4"}));

    const App& b = apps[1];
    EXPECT_EQ(b.status_line(), "ダウンロードが完了しました: 全 2 件。") << b.shown_log().text;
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
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    app.edit_settings().url = write_feed("slow", {{"One", "/progressive/clip.mp4"},
                                                  {"Two", "/slow/progressive/clip.mp4"},
                                                  {"Three", "/progressive/clip.mp4"}});
    press_download(app);
    const auto bar = [&app] {
        const QueueItem* item = app.shown_item();
        return progress_bar_text(app.shown_progress(), app.is_downloading(),
                                 item ? item->activity.speed : "", item ? item->activity.eta : "",
                                 "ETA", app.playlist_item_text());
    };
    std::vector<std::string> bars;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
        app.drain_job_events();
        if (bars.empty() || bars.back() != bar()) bars.push_back(bar());
        if (app.shown_item()->report.list.item == 2 && app.shown_progress() > 0.0f) break;
        std::this_thread::sleep_for(20ms);
    }
    SCOPED_TRACE(app.shown_log().text);
    ASSERT_TRUE(app.is_downloading());
    ASSERT_EQ(app.shown_item()->report.list.item, 2u);
    EXPECT_TRUE(bar().starts_with("item 2 of 3 · ")) << bar();
    EXPECT_LT(app.shown_progress(), 1.0f);
    // Item 1 was on the bar before item 2.
    const auto first = std::find_if(bars.begin(), bars.end(), [](const std::string& text) {
        return text.starts_with("item 1 of 3");
    });
    const auto second = std::find_if(bars.begin(), bars.end(), [](const std::string& text) {
        return text.starts_with("item 2 of 3");
    });
    EXPECT_LT(first, second);

    app.cancel_all();
    std::vector<App> apps;
    apps.push_back(std::move(app));
    run_all(apps);
    const App& done = apps[0];
    ASSERT_FALSE(done.is_downloading());
    EXPECT_EQ(done.status_line(), "Download cancelled at item 2 of 3.");
    EXPECT_EQ(done.shown_log().text.find("Downloading item 3 of 3"), std::string::npos);
    const auto names = file_names(dir / "out");
    EXPECT_NE(std::find(names.begin(), names.end(), "One.mp4"), names.end());
    for (const std::string& name : names)
        EXPECT_FALSE(name.starts_with("Three")) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Two.mp4"), names.end());
}

}  // namespace
}  // namespace korvane
