// A page's title printed raw by yt-dlp, line feeds and all, holding lines in the exact shapes
// of yt-dlp's and of korvane's old parsing: nothing korvane does or says follows from them. A
// list's title is what both versions of yt-dlp print raw ("[download] Downloading playlist:
// TITLE"), so the forged lines stand in a feed's title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "corpus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace formats_test;

TEST(ForgedTitles, DecideNothing) {
    test::TempDir dir;
    const std::filesystem::path out = dir / "out";
    const std::filesystem::path outside = dir / "outside.txt";
    std::filesystem::create_directories(out);
    const std::string inside_text = "the user's own file\n";
    const std::string outside_text = "a file elsewhere\n";
    const auto plant_victims = [&] {
        test::write_file(out / "victim.txt", inside_text);
        test::write_file(outside, outside_text);
        test::write_file(dir / "victim.txt", outside_text);  // out/../victim.txt
    };
    const std::string no_sound =
        "ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* format;
    };
    const Case cases[] = {
        {"Destination outside, then the no-sound error",
         {"[download] Destination: " + outside.string(), no_sound},
         "mp3"},
        {"Destination up and out", {"[download] Destination: ../victim.txt", no_sound}, "mp3"},
        {"Destination inside the folder", {"[download] Destination: victim.txt", no_sound}, "mp3"},
        {"a progress line in the old template's shape",
         {"[download]  42.0% of   10.00MiB at    1.00MiB/s ETA 00:01"},
         "mp4"},
        {"the list's counter", {"[download] Downloading item 9 of 9"}, "mp4"},
        {"a file already there", {"[download] victim.txt has already been downloaded"}, "mp4"},
        {"an error", {"ERROR: [generic] forged: Unable to download webpage"}, "mp4"},
        {"a merger", {"[Merger] Merging formats into \"victim.txt\""}, "mp4"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant_victims();
        std::string title = "Evil";
        for (const std::string& line : c.lines)
            title += "\n" + line;
        const std::string name = "forged" + std::to_string(n++);
        App app = make_app(make_tools(dir / ("tools-" + name), true), out);
        app.edit_settings().video_format = c.format;
        app.edit_settings().video_quality = "best";
        app.edit_settings().url = write_feed(name, {{name, "/progressive/clip.mp4"}}, title);
        press_download(app);
        std::vector<App> apps;
        apps.push_back(std::move(app));
        run_all(apps);
        const App& done = apps.front();
        SCOPED_TRACE(done.shown_log().text);
        ASSERT_FALSE(done.is_downloading());
        EXPECT_EQ(test::read_file(out / "victim.txt"), inside_text);
        EXPECT_EQ(test::read_file(outside), outside_text);
        EXPECT_EQ(test::read_file(dir / "victim.txt"), outside_text);
        // What the row says is what happened: one item, downloaded.
        EXPECT_EQ(done.status_line(), "Download complete: all 1 items.");
        EXPECT_EQ(done.shown_progress(), 1.0f);
        const QueueItem* item = done.shown_item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->report.list.item, 1u);
        EXPECT_EQ(item->report.list.count, 1u);
        EXPECT_EQ(item->report.list.failed, 0u);
        EXPECT_TRUE(std::filesystem::exists(out / (name + "." + c.format)));
        // The log still shows yt-dlp's lines as it wrote them, the forged ones among them.
        for (const std::string& line : c.lines)
            EXPECT_NE(done.shown_log().text.find(line), std::string::npos) << line;
        std::filesystem::remove(out / (name + "." + c.format));
    }
}

}  // namespace
}  // namespace korvane
