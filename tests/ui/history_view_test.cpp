// The History view drawn headless over the App: opened from the main window, newest first, a
// file that is gone said so, each entry's buttons, the search, Clear history; 10,000 entries
// drawn a screenful at a time and searched a share a frame.
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/keyboard_focus.h"
#include "ui/main_window.h"

namespace korvane {
namespace {

struct HistoryViewTest : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    std::vector<std::filesystem::path> opened, shown;
    std::size_t downloads_started = 0;
    std::optional<App> app;
    std::optional<KeptHistory> seed;  // history.json as an earlier run left it
    korvane::MainWindow view;

    void SetUp() override { start(); }

    // The App, as a start finds the folder; the view keeps its own state across starts.
    void start() {
        AppServices services;
        services.tools.directory = dir.path();
        for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                 &services.tools.sources.ffmpeg})
            *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
        services.open_file = [this](const std::filesystem::path& f) {
            opened.push_back(f);
            return std::expected<void, Failure>();
        };
        services.show_in_folder = [this](const std::filesystem::path& f) {
            shown.push_back(f);
            return std::expected<void, Failure>();
        };
        services.start_job = [this](const JobOrder& order,
                                    JobBody) -> std::expected<JobHandle, std::string> {
            downloads_started += order.kind == JobKind::Download;
            auto [tx, rx] = make_channel<JobEvent>();
            senders.push_back(std::move(tx));
            return JobHandle{order.kind, std::move(rx), {}};
        };
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
        ui.frame([this] { draw_frame(view, *app); });
    }

    HistoryId add(std::string title, std::string url, bool file_there,
                  std::string format = "webm") {
        HistoryEntry entry;
        entry.title = std::move(title);
        entry.url = std::move(url);
        entry.file = (dir.path() / (entry.title + ".mp4")).string();
        if (file_there) test::write_file(entry.file, "video");
        entry.size = 5 << 20;
        entry.when = 1'800'000'000;
        Settings settings = app ? app->settings() : Settings{};
        settings.video_format = std::move(format);
        entry.settings = std::make_shared<const Settings>(std::move(settings));
        // Entries come from history.json: the App is started again once they are written.
        app.reset();
        if (!seed) {
            seed.emplace();
            EXPECT_EQ(seed->open(dir / "history.json", Language::English), "");
        }
        const HistoryEntry& added = seed->history.add(std::move(entry));
        seed->store.added(added);
        return added.id;
    }

    void frame() {
        if (seed) {
            EXPECT_EQ(seed->commit(), "");
            seed.reset();
        }
        if (!app) start();
        ui.frame([this] { draw_frame(view, *app); });
    }
    void click(std::string_view text, std::size_t which = 0) {
        const auto all = ui.find_all(text);
        ASSERT_GT(all.size(), which) << "not on screen: " << text;
        const ImVec2 at = all[which].centre();
        ui.move(at);
        frame();
        ui.set_button(ImGuiMouseButton_Left, true);
        frame();
        ui.set_button(ImGuiMouseButton_Left, false);
        frame();
        frame();
    }
    float y_of(std::string_view text) {
        const auto found = ui.find(text);
        return found ? found->min.y : -1.0f;
    }

    std::vector<JobEventSender> senders;
};

// Tab goes through the view's controls alone, none of the window below it: the search, Clear
// history, Close, then each entry's buttons, the gone file's Open passed over.
TEST_F(HistoryViewTest, TabGoesThroughTheViewsControls) {
    add("Older clip", "https://h.example/older", true);
    add("Gone clip", "https://h.example/gone", false);
    frame();
    click("History");
    ASSERT_TRUE(ui.shows("Finished downloads"));
    std::vector<unsigned int> stops;
    std::size_t fields = 0;
    for (int i = 0; i < 40; ++i) {
        ui.set_key(ImGuiKey_Tab, true);
        frame();
        ui.set_key(ImGuiKey_Tab, false);
        frame();
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const unsigned int at = g.ActiveId != 0 ? g.ActiveId : g.NavId;
        const auto drawn = std::ranges::find(view.focus.last, at, &FocusRing::Drawn::id);
        ASSERT_NE(drawn, view.focus.last.end()) << "Tab number " << i;
        EXPECT_EQ(drawn->control, Control::HistoryControl);
        if (!stops.empty() && at == stops.front()) break;
        stops.push_back(at);
        fields += drawn->field;
    }
    // The search, Clear, Close; Open, Open folder, again and Remove, but the gone one's Open.
    EXPECT_EQ(stops.size(), 3u + 4u + 3u);
    EXPECT_EQ(fields, 1u);
    EXPECT_TRUE(std::ranges::all_of(view.focus.last, [](const FocusRing::Drawn& d) {
        return d.control == Control::HistoryControl;
    })) << "the window below is out of the ring";
}

TEST_F(HistoryViewTest, ListsNewestFirstAndActsOnEachEntry) {
    const HistoryId older = add("Older clip", "https://h.example/older", true);
    add("Gone clip", "https://h.example/gone", false);
    add("Newest clip", "https://h.example/newest", true, "mkv");
    frame();
    EXPECT_FALSE(ui.shows("Finished downloads"));
    click("History");
    ASSERT_TRUE(ui.shows("Finished downloads"));
    EXPECT_TRUE(ui.shows("3 of 3"));
    EXPECT_LT(y_of("Newest clip"), y_of("Gone clip"));
    EXPECT_LT(y_of("Gone clip"), y_of("Older clip"));
    EXPECT_EQ(ui.find_all("(file gone)", false).size(), 1u);
    EXPECT_EQ(ui.find("(file gone)", false)->origin.y,
              ui.find("https://h.example/gone", false)->origin.y);

    // Rows newest first: the gone one's Open does nothing, the others' open their files.
    click("Open", 1);
    EXPECT_TRUE(opened.empty());
    click("Open", 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].filename(), "Newest clip.mp4");
    click("Open folder", 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].filename(), "Older clip.mp4");

    // Back into the queue with the settings it was made with.
    app->edit_settings().video_format = "mp4";
    click("Download again", 0);
    ASSERT_EQ(app->queue().size(), 1u);
    EXPECT_EQ(app->queue()[0].url, "https://h.example/newest");
    EXPECT_EQ(app->queue()[0].settings->video_format, "mkv");
    EXPECT_EQ(downloads_started, 1u);

    click("Remove", 2);
    EXPECT_EQ(app->history().history.find(older), nullptr);
    EXPECT_FALSE(ui.shows("Older clip"));
    EXPECT_TRUE(ui.shows("2 of 2"));

    click("Clear history");
    EXPECT_EQ(app->history().history.size(), 0u);
    EXPECT_TRUE(ui.shows("Nothing has been downloaded yet."));
    click("Close");
    EXPECT_FALSE(ui.shows("Finished downloads"));
}

// The view covers the main window with the main window's own colour, opaque: nothing of the
// rows below shows through it. Its background is one cleared area, not a translucent quad.
TEST_F(HistoryViewTest, CoversTheMainWindowOpaquely) {
    add("A clip", "https://h.example/a", true);
    frame();
    click("History");
    ASSERT_TRUE(ui.shows("Finished downloads"));
    ImGuiWindow* view_window = ImGui::FindWindowByName("##history_view");
    ASSERT_NE(view_window, nullptr);
    ImVec4 expected = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    expected.w = 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    bool filled = false;
    for (const ImDrawCmd& command : view_window->DrawList->CmdBuffer) {
        if (command.UserCallback == nullptr) continue;
        const auto colour =
            static_cast<ImU32>(reinterpret_cast<std::uintptr_t>(command.UserCallbackData));
        filled = filled || (colour == ImGui::ColorConvertFloat4ToU32(expected) &&
                            command.ClipRect.x <= viewport->WorkPos.x &&
                            command.ClipRect.z >= viewport->WorkPos.x + viewport->WorkSize.x &&
                            command.ClipRect.w >= viewport->WorkPos.y + viewport->WorkSize.y);
    }
    EXPECT_TRUE(filled);
    EXPECT_EQ(view_window->Flags & ImGuiWindowFlags_NoBackground, ImGuiWindowFlags_NoBackground);
}

TEST_F(HistoryViewTest, SpeaksJapanese) {
    add("クリップ", "https://h.example/ja", false);
    frame();
    app->edit_settings().language = Language::Japanese;
    frame();
    click("履歴");
    EXPECT_TRUE(ui.shows("完了したダウンロード"));
    EXPECT_TRUE(ui.shows("（ファイルなし）", false));
    EXPECT_TRUE(ui.shows("再ダウンロード"));
    EXPECT_TRUE(ui.shows("履歴を消去"));
}

// 10,000 entries: a frame draws a screenful of them, and a search goes through them all a
// share a frame, finding the one asked for.
TEST_F(HistoryViewTest, TenThousandEntriesDrawWhatIsInSightAndSearchInShares) {
    for (int i = 0; i < 10'000; ++i)
        add("Entry " + std::to_string(i), "https://h.example/" + std::to_string(i), false);
    click("History");
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(ui.shows("10000 of 10000"));
    EXPECT_TRUE(ui.shows("Entry 9999"));
    const std::size_t drawn = ui.find_all("(file gone)", false).size();
    EXPECT_GT(drawn, 3u);
    EXPECT_LT(drawn, 60u) << "only the rows in sight";
    EXPECT_LT(view.history.file_there.size(), 100u) << "only the rows in sight looked at";

    click("Finished downloads");  // away from the field, then into it
    const auto field = ui.find("title or link");
    ASSERT_TRUE(field);
    ui.move(field->centre());
    frame();
    ui.set_button(ImGuiMouseButton_Left, true);
    frame();
    ui.set_button(ImGuiMouseButton_Left, false);
    frame();
    ui.type("ENTRY 1234");
    frame();
    ASSERT_EQ(view.history.search, "ENTRY 1234");
    int frames = 1;
    while (!ui.shows("1 of 10000") && frames < 20) {
        EXPECT_TRUE(view.animating) << "frames keep coming while it searches";
        frame();
        ++frames;
    }
    EXPECT_TRUE(ui.shows("1 of 10000"));
    EXPECT_LE(frames, static_cast<int>(10'000 / kHistorySearchPerFrame) + 2);
    EXPECT_TRUE(ui.shows("Entry 1234"));
    EXPECT_FALSE(ui.shows("Entry 9999"));
}

}  // namespace
}  // namespace korvane
