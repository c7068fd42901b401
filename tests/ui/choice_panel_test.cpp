// The choices below the card, made through the window as a user makes them: a list's boxes and
// ranges, parts and their cut, chapters, exact streams from the "Formats..." table, live and
// upcoming; Download gives the item that choice, and its row says it.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/item_choice_record.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

// The sizes are picked so the shown estimates can be worked out by hand: v1080 and a make
// 47,000,000 + 1,000,000 bytes, the "~48 MB" expected below, while v720 would give 21 MB. The two
// chapters meet at 20 s and cover the whole 65 s.
constexpr const char* kVideo = R"({"title":"A clip","duration":65,
  "chapters":[{"start_time":0,"end_time":20,"title":"Opening"},{"start_time":20,"end_time":65,"title":"Rest"}],
  "formats":[
  {"format_id":"a","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":128,"filesize":1000000,"format_note":"medium"},
  {"format_id":"v1080","ext":"mp4","vcodec":"avc1","acodec":"none","width":1920,"height":1080,"fps":30,"filesize":47000000},
  {"format_id":"v720","ext":"mp4","vcodec":"avc1","acodec":"none","width":1280,"height":720,"fps":30,"filesize":20000000}]})";

// Members are destroyed in reverse order, so app goes before jobs, whose starter it was given, and
// before the folder it writes to. It is optional because its services have to be filled in first,
// which SetUp does.
struct ChoicePanel : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    std::optional<App> app;
    korvane::MainWindow view;

    // Puts a probe answer for url on the card, as if its job had finished. The json must parse,
    // since the result is dereferenced unchecked. A failed ASSERT here leaves this helper but not
    // the calling test.
    void known(std::string url, const std::string& json) {
        ASSERT_TRUE(
            test::show_probe_answer(*app, jobs, std::move(url),
                                    std::make_shared<const ProbeResult>(*parse_probe_json(json))));
    }
    void SetUp() override {
        ui.resize(ImVec2(900, 1000));
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
        app->edit_settings().video_format = "mp4";
        app->edit_settings().video_quality = "best";
    }
    // Input set on ui takes effect when a later frame is drawn, and a change to app shows on
    // screen no sooner, so tests draw frames between an action and its check.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i)
            ui.frame([this] { draw_frame(view, *app); });
    }
    // Moving, pressing and releasing each get a frame of their own, because ImGui compares the
    // mouse with the frame before: the widget has to be hovered first, then see the button go
    // down, then up. The text must already be on screen from an earlier frame.
    void click(std::string_view text, bool exact = false) {
        const auto at = ui.find(text, exact);
        ASSERT_TRUE(at) << text;
        ui.move(at->centre());
        frames(1);
        ui.set_button(ImGuiMouseButton_Left, true);
        frames(1);
        ui.set_button(ImGuiMouseButton_Left, false);
        frames();
    }
    // The check proves a new item only when the queue was empty before; a test that downloads
    // twice has to look at queue().back() itself.
    void download() {
        click("Download");
        ASSERT_FALSE(app->queue().empty()) << app->status_line();
    }
};

TEST_F(ChoicePanel, AListsItemsByBoxesAndRanges) {
    std::string json = R"({"_type":"playlist","title":"Five","entries":[)";
    // A comma goes before each entry except the first, recognised by the text still ending in '['.
    // The 61 s appear in the rows as 1:01.
    for (const char* title : {"One", "Two", "Three", "Four", "Five"})
        json += std::string(json.back() == '[' ? "" : ",") + R"({"title":")" + title +
                R"(","duration":61})";
    known("https://v/list", json + "]}");
    frames();
    EXPECT_TRUE(ui.shows("5 of 5 chosen", false));
    // All five boxes start ticked, so these two clicks untick 2 and 4 and leave 1,3,5.
    click("2. Two · 1:01");
    click("4. Four · 1:01");
    EXPECT_TRUE(ui.shows("3 of 5 chosen", false));
    EXPECT_EQ(app->card_choice().ranges, "1,3,5");
    click("None");
    EXPECT_TRUE(ui.shows("0 of 5 chosen", false));
    // The plain click is used because download() would fail on the empty queue expected here.
    click("Download");
    EXPECT_TRUE(app->queue().empty()) << "nothing chosen, nothing queued";
    EXPECT_EQ(app->status_line(), tr(Language::English, "choice_no_entries"));
    // The field moves the boxes.
    click("All");
    // With everything chosen again the field reads "1-5", which is how it is found.
    const auto field = ui.find("1-5");
    ASSERT_TRUE(field);
    ui.move(field->centre());
    frames(1);
    ui.set_button(ImGuiMouseButton_Left, true);
    frames(1);
    ui.set_button(ImGuiMouseButton_Left, false);
    // Select-all makes the typed text replace "1-5" instead of being inserted into it.
    ui.set_modifiers(true, false);
    ui.set_key(ImGuiKey_A, true);
    frames(1);
    ui.set_key(ImGuiKey_A, false);
    ui.set_modifiers(false, false);
    ui.type("2-3");
    frames();
    EXPECT_TRUE(ui.shows("2 of 5 chosen", false));
    download();
    // The item gets the list rewritten from the chosen entries: "2-3" was typed, "2,3" is queued.
    EXPECT_EQ(app->queue().front().choice.list_items, "2,3");
    frames();
    EXPECT_TRUE(ui.shows("Five · items 2,3 of 5"));  // the list named as the card read it
}

TEST_F(ChoicePanel, PartsChaptersAndStreamsOfAVideo) {
    known("https://v/clip", kVideo);
    frames();
    EXPECT_FALSE(ui.shows("From"));
    click("Only a part");
    EXPECT_TRUE(ui.shows("From"));
    // A part with both ends still blank counts as the whole video.
    EXPECT_TRUE(ui.shows("100% of the video · ~48 MB"));
    // The second part from a chapter, cut fast.
    click("Add part");
    EXPECT_EQ(app->card_choice().parts.size(), 2u);
    // The first part is now 13 s of 65, and the added one is left as it came. Shares that overlap
    // must not push the total past 100%.
    app->edit_card_choice().parts[0] = {"0:05", "0:18"};
    frames();
    EXPECT_TRUE(ui.shows("100% of the video", false)) << "5 s and the whole again";
    // Back to one part, so the chapter picked next lands in parts[0] and the queued item has a
    // single span.
    app->edit_card_choice().parts.erase(app->edit_card_choice().parts.begin() + 1);
    frames();
    click("Chapter...");
    click("0:20-1:05 Rest");
    EXPECT_EQ(app->card_choice().parts[0], (PartField{"0:20", "1:05"}));
    // 45 of 65 seconds is 69%, and 48 MB scaled by that is about 33 MB.
    EXPECT_TRUE(ui.shows("69% of the video · ~33 MB"));
    click("Cut exactly");
    click("Fast");
    EXPECT_FALSE(app->card_choice().cut_exactly);
    click("Save each chapter as its own file");
    // Exact streams from the table.
    click("Formats...");
    EXPECT_TRUE(ui.shows("Formats of the link"));
    EXPECT_TRUE(ui.shows("1920x1080", false));
    EXPECT_TRUE(ui.shows("medium", false));
    click("Video");  // the first video row: 1080
    click("Audio");
    click("Done");
    EXPECT_TRUE(ui.shows("Streams: v1080+a", false));
    EXPECT_TRUE(ui.shows("69% of the video · ~33 MB")) << "the streams' own size, scaled";
    download();
    const ItemChoice& choice = app->queue().front().choice;
    // The texts "0:20" and "1:05" have become seconds in the queued item.
    EXPECT_EQ(choice.parts, (std::vector<TimeSpan>{{20, 65}}));
    EXPECT_FALSE(choice.cut_exactly);
    EXPECT_TRUE(choice.split_chapters);
    EXPECT_EQ(choice.video_stream, "v1080");
    EXPECT_EQ(choice.audio_stream, "a");
    frames();
    // The row's start; the rest runs past the column.
    EXPECT_TRUE(ui.shows("https://v/clip · 0:20-1:05 (cut at keyframes)", false));
    EXPECT_EQ(choice_text(choice, Language::English),
              "0:20-1:05 (cut at keyframes) · each chapter as a file · v1080+a (remuxed)");
}

TEST_F(ChoicePanel, LiveFromItsStartAndUpcomingWaitedFor) {
    known("https://v/live", R"({"title":"Now","live_status":"is_live","formats":[]})");
    frames();
    // Each of the two live options is offered only for its own status; the second half checks the
    // reverse.
    EXPECT_FALSE(ui.shows("Wait for the video to start"));
    click("Take the live stream from its start");
    download();
    EXPECT_TRUE(app->queue().front().choice.live_from_start);
    known("https://v/soon", R"({"title":"Soon","live_status":"is_upcoming","formats":[]})");
    frames();
    EXPECT_FALSE(ui.shows("Take the live stream from its start"));
    click("Wait for the video to start");
    download();
    // The live item is still at the front, so the upcoming one is at the back.
    EXPECT_TRUE(app->queue().back().choice.wait_for_video);
    frames();
    EXPECT_TRUE(ui.shows("https://v/soon · waits for the start"));
    // The Japanese words.
    app->edit_settings().language = Language::Japanese;
    // The queued row is worded again when drawn, so an item queued in English follows the new
    // language.
    frames();
    EXPECT_TRUE(ui.shows("https://v/soon · 開始を待機"));
}

// A list of five thousand: only the rows in sight are laid out.
TEST_F(ChoicePanel, AListOfThousandsDrawsTheRowsInSight) {
    std::string json = R"({"_type":"playlist","title":"Many","entries":[)";
    // These entries have no duration, so their rows end after the title.
    for (int i = 1; i <= 5000; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"title":"Entry )" + std::to_string(i) + "\"}";
    known("https://v/many", json + "]}");
    frames();
    EXPECT_TRUE(ui.shows("1. Entry 1"));
    EXPECT_TRUE(ui.shows("5000 of 5000 chosen", false));
    // The count covers all 5000 entries although row 4000 was not drawn: being chosen does not
    // depend on being in sight.
    EXPECT_FALSE(ui.shows("4000. Entry 4000"));
}

}  // namespace
}  // namespace korvane
