// "Skip what was downloaded before": yt-dlp's download archive in the output folder. A list
// downloaded, then the same list grown: only the new items are fetched, and the row says how
// many were new and how many the archive had; the archive outlives the App and a download
// ended by SIGKILL (Cancel ends yt-dlp's tree so), since it is yt-dlp's own file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "corpus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

// A feed of clips under names of their own (yt-dlp knows a clip by its file's name), made from
// the corpus's progressive clip; each test names clips of its own, and a clip is copied whole
// under another name first, since the tests run side by side and serve the same folder.
std::string feed_of(const std::string& name, const std::vector<std::string>& clips,
                    const std::string& slow = {}) {
    const auto folder = std::filesystem::path(KORVANE_CORPUS) / "archive";
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& clip : clips) {
        const std::filesystem::path copy = folder / (clip + ".mp4");
        if (!std::filesystem::exists(copy)) {
            const std::filesystem::path part =
                folder / (clip + ".copying-" + std::to_string(getpid()));
            std::filesystem::copy_file(
                std::filesystem::path(KORVANE_CORPUS) / "progressive/clip.mp4", part,
                std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(part, copy);
        }
        items.emplace_back(clip, (clip == slow ? "/slow/archive/" : "/archive/") + clip + ".mp4");
    }
    return write_feed(name, items);
}

std::size_t lines_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += !line.empty();
    return count;
}

// The App's queue run through with the URL field's link.
void download(App& app, const std::string& url) {
    app.edit_settings().url = url;
    app.queue_links();
    std::vector<App> apps;
    apps.push_back(std::move(app));
    run_all(apps);
    app = std::move(apps[0]);
}

App archiving_app(const test::TempDir& dir, const std::string& tools) {
    App app = make_app(make_tools(dir / tools, false, test_yt_dlp()), dir / "out");
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    app.edit_settings().options.skip_recorded = true;
    return app;
}

TEST(Archive, AListAddedAgainFetchesOnlyWhatIsNew) {
    test::TempDir dir;
    // The run's own temporary folder, to see that nothing of it is left there.
    std::filesystem::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const std::filesystem::path archive = dir / "out" / "yt-dlp-archive.txt";
    {
        App app = archiving_app(dir, "tools-1");
        download(app, feed_of("three", {"one", "two", "three"}));
        SCOPED_TRACE(app.shown_log().text);
        ASSERT_EQ(app.queue().size(), 1u);
        EXPECT_EQ(app.queue()[0].state, ItemState::Done) << app.status_line();
        EXPECT_EQ(lines_in(archive), 3u);
        EXPECT_EQ(files_in(dir / "out").size(), 4u);  // three clips and the archive
    }
    // A new App, as after a restart: the archive in the folder is all it knows.
    App app = archiving_app(dir, "tools-2");
    std::filesystem::remove(dir / "out" / "one.mp4");  // the archive decides, not the folder
    download(app, feed_of("five", {"one", "two", "three", "four", "five"}));
    SCOPED_TRACE(app.shown_log().text);
    ASSERT_EQ(app.queue().size(), 1u);
    EXPECT_EQ(app.queue()[0].report.list.recorded, 3u);
    EXPECT_EQ(app.status_line(), "Done: 2 new, 3 already there.");
    EXPECT_EQ(item_status(app.queue()[0], Language::Japanese),
              "完了: 新規 2 件、ダウンロード済み 3 件。");
    EXPECT_EQ(lines_in(archive), 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "one.mp4"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "five.mp4"));

    // All of it again: nothing new; one of its links alone: downloaded before.
    download(app, feed_of("five", {"one", "two", "three", "four", "five"}));
    EXPECT_EQ(item_status(app.queue()[1], Language::English), "Done: 0 new, 5 already there.");
    download(app, MediaCorpus::server->url("/archive/four.mp4"));
    EXPECT_EQ(item_status(app.queue()[2], Language::English),
              "Downloaded before (in the folder's yt-dlp-archive.txt): nothing fetched.");
    // No file of the runs is left among the temporary files.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

// Without the option a list is fetched whole again and no archive is written.
TEST(Archive, NoArchiveWithoutTheOption) {
    test::TempDir dir;
    App app = archiving_app(dir, "tools");
    app.edit_settings().options.skip_recorded = false;
    const std::string feed = feed_of("two", {"nine", "ten"});
    download(app, feed);
    download(app, feed);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "yt-dlp-archive.txt"));
    EXPECT_EQ(app.queue()[1].report.list.recorded, 0u);
    EXPECT_EQ(app.queue()[1].state, ItemState::Done);
}

// yt-dlp ended by SIGKILL in the second item (Cancel ends its tree so, as a kill -9 of
// korvane does): the first is in the archive, and the list added again fetches the others.
TEST(Archive, SurvivesADownloadEndedByKill) {
    test::TempDir dir;
    App app = archiving_app(dir, "tools");
    const std::string feed = feed_of("slow-second", {"six", "seven", "eight"}, "seven");
    app.edit_settings().url = feed;
    app.queue_links();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
        app.drain_job_events();
        if (app.shown_item()->report.list.item == 2 && app.shown_progress() > 0.0f) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(app.shown_item()->report.list.item, 2u) << app.shown_log().text;
    app.cancel_all();
    std::vector<App> apps;
    apps.push_back(std::move(app));
    run_all(apps);
    App& after = apps[0];
    EXPECT_EQ(after.queue()[0].state, ItemState::Cancelled);
    EXPECT_EQ(lines_in(dir / "out" / "yt-dlp-archive.txt"), 1u);

    download(after, feed_of("after-kill", {"six", "seven", "eight"}));
    SCOPED_TRACE(after.shown_log().text);
    EXPECT_EQ(item_status(after.queue()[1], Language::English), "Done: 2 new, 1 already there.");
    EXPECT_EQ(lines_in(dir / "out" / "yt-dlp-archive.txt"), 3u);
}

}  // namespace
}  // namespace korvane
