#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <limits>
#include <thread>

#include "app/app.h"
#include "common/paths.h"
#include "common/text.h"
#include "download/download_options.h"
#include "settings/config.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/window_geometry.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

constexpr int kPrimary = ImGuiMouseButton_Left;
constexpr int kSecondary = ImGuiMouseButton_Right;

// The App drawn headless, with its config.json in a test folder, a fake clipboard and a
// fake folder picker; release sources that cannot be reached keep every fetch local.
struct MainWindow : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    std::optional<std::string> system_clipboard;  // what reading the clipboard finds
    std::optional<std::string> picked_folder;     // what the folder picker returns
    std::string picker_title;
    std::optional<std::string> picked_file;  // what the cookies file picker returns
    std::string file_picker_title;
    std::vector<std::filesystem::path> shown_files;  // what "Open folder" asked to show
    test::FakeJobs jobs;  // the App's jobs: channels whose events the test sends
    std::optional<App> app;
    korvane::MainWindow view;  // the window's own state, beside the App it draws

    void SetUp() override { start(); }

    // A fresh queue each time: what an earlier App of the same test left would start for real.
    void start(std::string_view config_json = {}, std::filesystem::path tools = {}) {
        app.reset();  // which lets go of its queue.json, which Windows would not remove
        std::filesystem::remove(dir / "queue.json");
        if (!config_json.empty()) test::write_file(dir / "config.json", config_json);
        AppServices services;
        services.tools.directory = tools.empty() ? dir.path() : tools;
        services.start_job = jobs.starter();
        for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                 &services.tools.sources.ffmpeg})
            *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
        services.read_clipboard = [this] { return system_clipboard; };
        services.pick_folder = [this](std::string_view title) {
            picker_title = title;
            return picked_folder;
        };
        services.pick_cookies_file = [this](std::string_view title) {
            file_picker_title = title;
            return picked_file;
        };
        services.show_in_folder =
            [this](const std::filesystem::path& file) -> std::expected<void, Failure> {
            shown_files.push_back(file);
            return {};
        };
        app.emplace(std::move(services));
        view = {};
        app->edit_settings().output_directory = dir.path().string();
        frame();
    }

    void frame() {
        ui.frame([this] { draw_frame(view, *app); });
    }
    void settle() {
        frame();
        frame();
    }
    // Move there, press, release: the button acts in the frame of the release.
    void press(ImVec2 at, int button = kPrimary) {
        ui.move(at);
        frame();
        ui.set_button(button, true);
        frame();
    }
    void release(int button = kPrimary) {
        ui.set_button(button, false);
        frame();
    }
    void click(ImVec2 at, int button = kPrimary) {
        press(at, button);
        release(button);
        settle();
    }
    void click(std::string_view text, int button = kPrimary) { click(where(text), button); }

    // A key pressed and let go, with Ctrl or Shift held.
    void press_key(ImGuiKey key, bool ctrl = false, bool shift = false) {
        // ImGui sees a key press as a change from up to down between two frames. The second frame,
        // with the key up, is therefore needed before the same key can be pressed again, and the
        // cleared modifiers keep Ctrl or Shift out of later input.
        ui.set_modifiers(ctrl, shift);
        ui.set_key(key, true);
        frame();
        ui.set_key(key, false);
        ui.set_modifiers(false, false);
        frame();
    }
    // Points inside the two fields, clear of their texts' ends.
    ImVec2 url_field() { return {where("URL:").x + 80, where("URL:").y}; }
    // The folder field ends just left of the Browse button, so 60 points left of the caption's
    // centre is inside it. The caption is looked up in English, so this works only while the
    // window is in English.
    ImVec2 folder_field() { return {where("Browse").x - 60, where("Browse").y}; }

    // A missing text fails the test but does not stop it: the point returned lies outside the
    // display, so a click there hits no widget. If the text is on screen more than once, the first
    // match in the draw data is taken, so callers should know which one that is.
    ImVec2 where(std::string_view text, bool exact = true) {
        const auto found = ui.find(text, exact);
        if (!found) {
            ADD_FAILURE() << "not on screen: " << text;
            return {-100, -100};
        }
        return found->centre();
    }
    // The top-left corner of the framed widget whose text starts at the text's origin.
    ImVec2 frame_corner(std::string_view text) {
        const auto found = ui.find(text);
        if (!found) {
            ADD_FAILURE() << "not on screen: " << text;
            return {-100, -100};
        }
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        return {found->origin.x - padding.x, found->origin.y - padding.y};
    }

    // The App as while a job runs, with this test as the job: a download as a queue item.
    JobEventSender attach(JobKind kind) {
        const std::size_t before = jobs.started.size();
        if (kind == JobKind::Download) {
            const std::string field = app->settings().url;
            // A link of its own each time: one already in the queue is not queued again.
            add("https://example.invalid/v" + (attached_ > 0 ? std::to_string(attached_) : ""));
            ++attached_;
            app->edit_settings().url = field;
        } else {
            app->install_tools();
        }
        EXPECT_GT(jobs.started.size(), before) << "the App started no job";
        if (jobs.started.size() == before) return make_channel<JobEvent>().first;
        return jobs.started.back().events;
    }
    // A link added through the URL field.
    void add(std::string url) {
        app->edit_settings().url = std::move(url);
        app->queue_links();
    }
    // The jobs end and the queue empties: the window is idle again.
    void end_jobs() {
        app->cancel_all();
        for (test::FakeJobs::Started& job : jobs.started)
            job.events.send({JobEvent::Finished{std::unexpected(Cancelled{})}});
        app->drain_job_events();
        jobs.started.clear();
        std::vector<ItemId> ids;
        for (const QueueItem& item : app->queue())
            ids.push_back(item.id);
        for (const ItemId id : ids)
            app->remove_item(id);
        app->select_item(std::nullopt);
    }
    int attached_ = 0;  // downloads attached so far
    void attach_job() { job_sender.emplace(attach(JobKind::Download)); }
    std::optional<JobEventSender> job_sender;
    void attach_install() { install_sender.emplace(attach(JobKind::Install)); }
    std::optional<JobEventSender> install_sender;
    bool stop_requested() const {
        return std::ranges::any_of(jobs.started, [](const test::FakeJobs::Started& job) {
            return job.stop.stop_requested();
        });
    }

    // Reads the file from disk on each call, so it shows what a frame has really saved and not
    // what the App holds in memory.
    AppConfig saved_config() const { return load_config(dir / "config.json"); }

    ImGuiWindow* log_window() const { return ImGui::FindWindowByID(view.log_view.window_id); }
    // A point on a log line's row: its start, or x points to the right of it.
    ImVec2 on_line(std::string_view line, float x = 1.0f) {
        const auto found = ui.find(line, false);
        if (!found) {
            ADD_FAILURE() << "not on screen: " << line;
            return {-100, -100};
        }
        return {found->origin.x + x, found->origin.y + ImGui::GetTextLineHeight() / 2.0f};
    }
    // Left button down at from, moved to to, let go.
    void drag(ImVec2 from, ImVec2 to) {
        ui.move(from);
        frame();
        ui.set_button(kPrimary, true);
        frame();
        ui.move(to);
        frame();
        frame();
        release();
    }
    void copy_shortcut() { press_key(ImGuiKey_C, true); }
};

TEST_F(MainWindow, ShowsEveryItemInEnglish) {
    for (const char* text : {"Install/update tools", "Language:", "English", "URL:", "https://...",
                             "Output folder:", "Browse", "Format:", "mp4", "Quality:", "best",
                             "Download", "Status:", "Log output:"})
        EXPECT_TRUE(ui.shows(text)) << text;
    EXPECT_FALSE(ui.shows("Downloading..."));
    EXPECT_FALSE(ui.shows("Cancel"));
    // The inexact search also catches a longer figure that ends this way, such as 100%.
    EXPECT_FALSE(ui.shows("0%", false)) << "an idle bar is blank";

    // Top to bottom in the order of the rows.
    float last_y = -1;
    for (const char* text :
         {"Language:", "URL:", "Output folder:", "Format:", "Status:", "Log output:"}) {
        // A text that is missing gives y = -100, so it fails this comparison as well as the
        // lookup.
        const float y = where(text).y;
        EXPECT_GT(y, last_y) << text;
        last_y = y;
    }
    // The language row and the action button sit at the right edge.
    EXPECT_LT(where("Install/update tools").x, where("Language:").x);
    EXPECT_LT(where("Language:").x, where("English").x);
    // The display is 660 points wide, so a centre beyond 550 is within its last 110 points.
    EXPECT_GT(where("English").x, 550);
    EXPECT_GT(where("Download").x, 550);
}

TEST_F(MainWindow, LanguageSelectorNamesEachLanguageInItself) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->edit_settings().language = language;
        settle();
        const char* face = language == Language::English ? "English" : "日本語";
        const char* other = language == Language::English ? "日本語" : "English";
        EXPECT_EQ(ui.find_all(face).size(), 1u);
        EXPECT_FALSE(ui.shows(other));
        click(face);
        // The open list names both in themselves; the face stays.
        EXPECT_EQ(ui.find_all(face).size(), 2u);
        EXPECT_EQ(ui.find_all(other).size(), 1u);
        for (const char* exonym : {"Japanese", "英語"})
            EXPECT_FALSE(ui.shows(exonym)) << exonym;
        click(ImVec2(300, 10));  // closes the list
        EXPECT_FALSE(ui.shows(other));
    }
}

TEST_F(MainWindow, TheWayBackFromJapaneseReadsEnglish) {
    app->edit_settings().language = Language::Japanese;
    settle();
    click("日本語");
    click("English");
    EXPECT_EQ(app->settings().language, Language::English);
    EXPECT_TRUE(ui.shows("Download"));
}

TEST_F(MainWindow, PickingJapaneseSwitchesEveryTextOnTheNextFrame) {
    click("English");
    click("日本語");
    EXPECT_EQ(app->settings().language, Language::Japanese);
    EXPECT_EQ(saved_config().language, Language::Japanese);
    for (const char* text :
         {"ツールをインストール/更新", "言語:", "日本語", "URL:", "保存先フォルダー:", "参照",
          "形式:", "画質:", "ダウンロード", "状態:", "ログ出力:"})
        EXPECT_TRUE(ui.shows(text)) << text;
    EXPECT_FALSE(ui.shows("Download"));
}

// While downloads run the button adds more; each row has its own Cancel.
TEST_F(MainWindow, WhileDownloadingTheButtonAddsMoreAndToolsAreDisabled) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->edit_settings().language = language;
        attach_job();
        settle();
        const std::string cancel(tr(language, "cancel"));
        const std::string download(tr(language, "download"));
        const char* downloading =
            language == Language::English ? "Downloading..." : "ダウンロード中...";
        const char* tools =
            language == Language::English ? "Install/update tools" : "ツールをインストール/更新";
        EXPECT_TRUE(ui.shows(cancel)) << "the row's";
        ASSERT_TRUE(ui.shows(downloading));
        EXPECT_LT(where(downloading).x, where(download).x) << "the label is left of the button";
        // Greyed out, and a click does nothing.
        const auto drawn = ui.find(tools);
        ASSERT_TRUE(drawn);
        EXPECT_LT(drawn->colour >> IM_COL32_A_SHIFT, 255u);
        const std::string status = app->status();
        click(tools);
        EXPECT_EQ(app->status(), status);
        // The rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));
        end_jobs();
    }
}

TEST_F(MainWindow, WhileInstallingOnlyCancelActs) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->edit_settings().language = language;
        app->edit_settings().url = "http://127.0.0.1:9/clip.mp4";
        attach_install();
        install_sender->send({JobEvent::Log{"Installing deno"}});
        install_sender->send({JobEvent::Progress{0.3f, "Deno 12.3/41.0 MiB"}});
        settle();
        const std::string cancel(tr(language, "cancel"));
        const std::string tools(tr(language, "install_tools"));
        EXPECT_TRUE(ui.shows(cancel));
        EXPECT_FALSE(ui.shows(tr(language, "download")));
        EXPECT_FALSE(ui.shows(tr(language, "downloading"))) << "nothing downloads";
        EXPECT_TRUE(ui.shows("Deno 12.3/41.0 MiB")) << "the bar names the tool and how far";
        EXPECT_FALSE(ui.shows("30%"));
        // Install/update is greyed out, and a click does nothing.
        const auto drawn = ui.find(tools);
        ASSERT_TRUE(drawn);
        EXPECT_LT(drawn->colour >> IM_COL32_A_SHIFT, 255u);
        const std::string status = app->status();
        click(tools);
        EXPECT_EQ(app->status(), status);
        // The window goes on: the rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));

        click(cancel);
        EXPECT_FALSE(app->is_downloading()) << "Cancel did not start a download";
        EXPECT_TRUE(stop_requested());
        EXPECT_EQ(app->status_line(), tr(language, "install_tools_cancelling"));
        EXPECT_TRUE(ui.shows(cancel)) << "still running until the run says it has ended";

        install_sender->send({JobEvent::Finished{std::unexpected(JobError(Cancelled{}))}});
        install_sender.reset();
        settle();
        EXPECT_FALSE(app->is_installing());
        EXPECT_EQ(app->status_line(), tr(language, "install_tools_cancelled"));
        EXPECT_TRUE(
            app->shown_log().text.ends_with(std::string(tr(language, "install_tools_cancelled"))));
        EXPECT_TRUE(ui.shows(tr(language, "download")));
        EXPECT_TRUE(ui.shows("30.0%")) << "the bar shows the percentage again";
        EXPECT_EQ(ui.find(tools)->colour >> IM_COL32_A_SHIFT, 255u);
    }
}

// The real run from the button: the click returns at once, frames go on, and the outcome
// names the host that could not be reached.
TEST_F(MainWindow, InstallButtonRunsBesideTheWindow) {
    jobs.real = {JobKind::Install};
    click("Install/update tools");
    EXPECT_EQ(app->shown_log().text.substr(0, 34), "Installing/updating local tools...");
    for (int i = 0; i < 3000 && app->is_installing(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_installing());
    EXPECT_TRUE(app->status_line().starts_with(
        "Tool install/update failed: yt-dlp: Could not reach 127.0.0.1: "))
        << app->status_line();
    EXPECT_TRUE(app->shown_log().text.find("\nInstalling yt-dlp\n") != std::string::npos)
        << app->shown_log().text;
    settle();
    EXPECT_TRUE(ui.shows("Download"));
}

TEST_F(MainWindow, CancelAsksTheJobToStop) {
    attach_job();
    settle();
    click("Cancel");
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(app->status_line(), "Cancelling download...");
    EXPECT_TRUE(ui.shows("Cancel")) << "still running until the job says it has finished";
}

TEST_F(MainWindow, DownloadWithAnEmptyUrlOnlySetsTheStatus) {
    app->edit_settings().url = "   ";
    settle();
    click("Download");
    EXPECT_EQ(app->status_line(), "Please enter a video URL.");
    EXPECT_TRUE(ui.shows("Please enter a video URL.", false));
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
    EXPECT_FALSE(app->is_downloading());
}

TEST_F(MainWindow, DownloadingLabelShowsInTheFrameOfThePress) {
    jobs.real = {JobKind::Download};
    app->edit_settings().url = "http://127.0.0.1:9/clip.mp4";
    settle();
    press(where("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
    release();  // the button acts here
    ASSERT_TRUE(app->is_downloading());
    EXPECT_TRUE(ui.shows("Download")) << "the caption was decided before the click";
    EXPECT_TRUE(ui.shows("Downloading..."));
    frame();
    EXPECT_TRUE(ui.shows("Download")) << "more can be added";

    // The job cannot reach its sources and ends; the window goes back to idle.
    for (int i = 0; i < 3000 && app->is_downloading(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_downloading());
    frame();
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
}

TEST_F(MainWindow, StoredFormatIsShownUnchangedUntilAnEntryIsPicked) {
    for (const char* stored : {"flv", "a##b"}) {
        start(std::string(R"({"video_format": ")") + stored + R"(", "video_quality": "8k"})");
        EXPECT_TRUE(ui.shows(stored)) << stored;
        EXPECT_TRUE(ui.shows("8k"));
        click(stored);
        for (const char* entry : {"mp4", "webm", "mkv", "avi"})
            EXPECT_TRUE(ui.shows(entry)) << entry;
        click("mkv");
        EXPECT_EQ(app->settings().video_format, "mkv");
        EXPECT_TRUE(ui.shows("mkv"));
        EXPECT_FALSE(ui.shows(stored));
        EXPECT_EQ(saved_config().video_format, "mkv");
        EXPECT_EQ(app->settings().video_quality, "8k") << "the quality selector is separate";
    }
}

TEST_F(MainWindow, QualitySelectorStoresTheEntryText) {
    click("best");
    for (const char* entry : {"1080p", "720p", "480p", "360p", "worst"})
        EXPECT_TRUE(ui.shows(entry)) << entry;
    click("720p");
    EXPECT_EQ(app->settings().video_quality, "720p");
    EXPECT_EQ(app->settings().video_format, "mp4");
}

// The format list ends with the two audio formats, which are saved as any other.
TEST_F(MainWindow, AudioFormatsFollowTheVideoContainers) {
    click("mp4");
    const char* entries[] = {"webm", "mkv", "avi", "mp3", "m4a"};
    float last_y = where("mp4").y;  // the face
    for (const char* entry : entries) {
        ASSERT_TRUE(ui.shows(entry)) << entry;
        EXPECT_GT(where(entry).y, last_y) << entry << " comes after the one before";
        last_y = where(entry).y;
    }
    click("m4a");
    EXPECT_EQ(app->settings().video_format, "m4a");
    EXPECT_EQ(saved_config().video_format, "m4a");
    click("m4a");
    click("mp3");
    EXPECT_EQ(app->settings().video_format, "mp3");
    EXPECT_EQ(saved_config().video_format, "mp3");
}

// For the sound alone the quality offers only best and worst, and its face shows what the
// download will use: a height stored for video counts as best, and comes back with video.
TEST_F(MainWindow, AudioQualityOffersBestAndWorst) {
    start(R"({"video_format": "mp3", "video_quality": "720p"})");
    EXPECT_EQ(app->settings().video_format, "mp3");
    EXPECT_TRUE(ui.shows("mp3"));
    EXPECT_TRUE(ui.shows("best"));
    EXPECT_FALSE(ui.shows("720p"));
    click("best");
    EXPECT_TRUE(ui.shows("worst"));
    for (const char* height : {"1080p", "720p", "480p", "360p"})
        EXPECT_FALSE(ui.shows(height)) << height;
    EXPECT_EQ(app->settings().video_quality, "720p") << "opening the list changes nothing";
    click("Status:");  // a click elsewhere closes the list
    EXPECT_FALSE(ui.shows("worst"));

    // Back to a video container: the stored height is there again, with every entry.
    click("mp3");
    click("mkv");
    EXPECT_TRUE(ui.shows("720p"));
    EXPECT_FALSE(ui.shows("best"));

    click("mkv");
    click("m4a");
    click("best");
    click("worst");
    EXPECT_EQ(app->settings().video_quality, "worst");
    EXPECT_EQ(saved_config().video_quality, "worst");
    EXPECT_TRUE(ui.shows("worst"));
    EXPECT_FALSE(ui.shows("best"));
    click("worst");
    click("best");
    EXPECT_EQ(app->settings().video_quality, "best");

    // A quality text the window does not offer also counts as best for audio.
    start(R"({"video_format": "m4a", "video_quality": "8k"})");
    EXPECT_TRUE(ui.shows("best"));
    EXPECT_FALSE(ui.shows("8k"));
}

// While a list downloads the bar names the item, in the window's language.
TEST_F(MainWindow, ProgressBarNamesTheItemOfAList) {
    attach_job();
    job_sender->send({JobEvent::Log{"[download] Downloading item 3 of 20"}});
    job_sender->send({JobEvent::ListChanged{ListProgress{3, 20, 20, 0}, true}});
    job_sender->send({JobEvent::Progress{0.25f, {}, "1.00MiB/s", "00:03"}});
    settle();
    EXPECT_TRUE(ui.shows("item 3 of 20 · 25.0% · 1.00MiB/s · ETA 00:03"));
    click("English");
    click("日本語");
    EXPECT_TRUE(ui.shows("20 件中 3 件目 · 25.0% · 1.00MiB/s · 残り 00:03"));
}

TEST_F(MainWindow, ProgressBarShowsTheLiveFigures) {
    struct Case {
        Language language;
        JobEvent::Progress event;
        const char* text;
        const char* after;  // once the download has ended
    };
    const Case cases[] = {
        {Language::English,
         {.fraction = 0.372f, .speed = "2.10MiB/s", .eta = "00:15"},
         "37.2% · 2.10MiB/s · ETA 00:15",
         "37.2%"},
        {Language::Japanese,
         {.fraction = 0.372f, .speed = "2.10MiB/s", .eta = "00:15"},
         "37.2% · 2.10MiB/s · 残り 00:15",
         "37.2%"},
        {Language::English, {.fraction = 0.5f}, "50.0%", "50.0%"},
        {Language::English, {.fraction = 0.999f, .eta = "00:00"}, "99.9% · ETA 00:00", "99.9%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        app->edit_settings().language = c.language;
        attach_job();
        settle();
        EXPECT_FALSE(ui.shows("%", false)) << "nothing known yet";
        job_sender->send(JobEvent{c.event});
        frame();
        EXPECT_TRUE(ui.shows(c.text));
        EXPECT_GT(where(c.text).y, where(tr(c.language, "status"), false).y) << "in the bar";
        job_sender->send(JobEvent{JobEvent::Finished{std::unexpected("boom")}});
        settle();
        if (std::string_view(c.text) != c.after) {
            EXPECT_FALSE(ui.shows(c.text)) << "the figures go with the download";
        }
        EXPECT_TRUE(ui.shows(c.after));
        end_jobs();  // the next case starts from an empty queue
    }

    attach_job();
    job_sender->send(
        JobEvent{JobEvent::Progress{.fraction = 0.25f, .speed = "1.00KiB/s", .eta = "01:00"}});
    job_sender->send(JobEvent{JobEvent::Finished{}});
    settle();
    EXPECT_TRUE(ui.shows("100%"));
    EXPECT_FALSE(ui.shows("ETA", false));
}

TEST_F(MainWindow, BrowseSetsTheFolderUnlessThePickerIsCancelled) {
    picked_folder = "/videos/new";
    click("Browse");
    EXPECT_EQ(picker_title, "Select output folder");
    EXPECT_EQ(app->settings().output_directory, "/videos/new");
    picked_folder.reset();
    click("Browse");
    EXPECT_EQ(app->settings().output_directory, "/videos/new");
}

// yt-dlp's ERROR and WARNING lines stand out in the log by their colours.
TEST_F(MainWindow, ErrorAndWarningLinesStandOutInTheLog) {
    attach_job();
    job_sender->send(JobEvent{JobEvent::Log{"[generic] plain line", LineKind::Plain}});
    job_sender->send(JobEvent{JobEvent::Log{"WARNING: a warning", LineKind::Warning}});
    job_sender->send(JobEvent{JobEvent::Log{"ERROR: an error", LineKind::Error}});
    settle();
    const auto colour_of = [this](std::string_view line) {
        const auto found = ui.find(line, false);
        return found ? found->colour : 0u;
    };
    EXPECT_EQ(colour_of("[generic] plain line"), ImGui::GetColorU32(ImGuiCol_Text));
    EXPECT_EQ(colour_of("WARNING: a warning"), ImGui::GetColorU32(kLogColours.warning));
    EXPECT_EQ(colour_of("ERROR: an error"), ImGui::GetColorU32(kLogColours.error));
}

// The control that has the keyboard (a field being edited) or the focus frame; none when
// neither.
std::optional<Control> focused_control(const korvane::MainWindow& view) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const FocusRing::Drawn& d : view.focus.last)
        if ((g.ActiveId != 0 && d.id == g.ActiveId) || (g.ActiveId == 0 && d.id == g.NavId))
            return d.control;
    return std::nullopt;
}

// The control that has the keyboard or the focus frame, with its place in the window or pane
// it is in (as laid out, before any scrolling).
struct FocusStop {
    Control control;
    unsigned int id = 0;
    bool field = false;
    std::optional<std::size_t> row;
    unsigned int window = 0;
    ImRect rect;
};
std::optional<FocusStop> focus_stop(const korvane::MainWindow& view) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const FocusRing::Drawn& d : view.focus.last)
        if ((g.ActiveId != 0 && d.id == g.ActiveId) || (g.ActiveId == 0 && d.id == g.NavId)) {
            ImGuiWindow* window = g.NavWindow;
            const bool placed = window && g.NavId == d.id;
            return FocusStop{d.control,
                             d.id,
                             d.field,
                             d.row,
                             placed ? window->ID : 0,
                             placed ? window->NavRectRel[0] : ImRect()};
        }
    return std::nullopt;
}

// Whether the last frame drew the focus frame's colour at the corner of the focused control.
bool frame_drawn() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.NavWindow) return false;
    const ImRect at = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour && std::abs(v.pos.x - at.Min.x) < 8.0f &&
                std::abs(v.pos.y - at.Min.y) < 8.0f)
                return true;
    return false;
}

// Whether text is drawn inside the control that has the focus frame.
bool focus_shows(const test::HeadlessUi& ui, std::string_view text, bool exact = true) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.NavWindow) return false;
    const ImRect at = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
    return std::ranges::any_of(ui.find_all(text, exact),
                               [&](const test::DrawnText& d) { return at.Contains(d.centre()); });
}

// Tab and Shift+Tab go through every control in reading order and round again; the URL field
// has the keyboard at start. A disabled control is passed over.
TEST_F(MainWindow, TabReachesEveryControlInReadingOrder) {
    settle();
    ASSERT_EQ(focused_control(view), Control::Url);
    ui.type("ab");
    settle();
    EXPECT_EQ(app->settings().url, "ab") << "typing at once lands in the URL field";

    // The fixture's folder has no tools: the line at the foot offers to install them.
    const std::vector<Control> order{
        Control::Options,       Control::History, Control::Install,      Control::Language,
        Control::Url,           Control::Folder,  Control::Browse,       Control::Format,
        Control::Quality,       Control::Action,  Control::QueueControl, Control::Log,
        Control::InstallMissing};
    std::vector<Control> reached;
    for (int i = 0; i < 2 * static_cast<int>(order.size()); ++i) {
        press_key(ImGuiKey_Tab);
        settle();
        const auto at = focused_control(view);
        ASSERT_TRUE(at) << "Tab number " << i;
        if (reached.empty() || reached.back() != *at) reached.push_back(*at);
    }
    // From the URL field, round to it again and on.
    std::vector<Control> expected;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < order.size(); ++i)
            expected.push_back(order[(i + 5) % order.size()]);
    reached.resize(std::min(reached.size(), expected.size()));
    expected.resize(reached.size());
    EXPECT_EQ(reached, expected);

    // Back to the URL field by Shift+Tab, through the same controls the other way.
    while (focused_control(view) != Control::Url) {
        press_key(ImGuiKey_Tab, false, true);
        settle();
        ASSERT_TRUE(focused_control(view));
    }
    // Typing in the folder field reached by Tab edits it.
    press_key(ImGuiKey_Tab);
    settle();
    ASSERT_EQ(focused_control(view), Control::Folder);
    app->edit_settings().output_directory.clear();
    press_key(ImGuiKey_A, true);  // select all, then type over it
    ui.type("/v");
    settle();
    EXPECT_EQ(app->settings().output_directory, "/v");

    // Browse, disabled while the picker is open, is passed over.
    view.picker_open = true;
    settle();
    press_key(ImGuiKey_Tab);
    settle();
    EXPECT_EQ(focused_control(view), Control::Format);
}

// The whole ring, with the options closed and open and a queue of more rows than the pane
// shows: every control once, in reading order (top to bottom, left to right; the rows one
// after another, each from left to right), the focused one framed; Shift+Tab goes the same
// way back.
TEST_F(MainWindow, TheRingGoesThroughEveryControlInReadingOrder) {
    for (const bool options : {false, true}) {
        SCOPED_TRACE(options ? "Options open" : "Options closed");
        start();
        app->edit_settings().downloads_at_once = 1;
        attach_job();  // fails: Retry, Remove
        job_sender->send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
        job_sender->send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
        settle();
        attach_job();  // runs: Cancel
        for (int i = 0; i < 8; ++i)
            add("https://example.invalid/waiting" + std::to_string(i));  // Cancel, Remove
        app->edit_settings().url.clear();
        settle();
        if (options) click("Options");
        click("Format:");  // nothing focused
        settle();
        EXPECT_FALSE(frame_drawn()) << "no frame before the keys moved the focus";

        // The Options' controls reached, by what they show; SponsorBlock is opened by Enter
        // when reached, and its categories' lists are reached next.
        const std::vector<std::string> option_faces{
            std::string(tr(Language::English, "sponsorblock")),
            std::string(tr(Language::English, "channel_stable")),
            std::string(tr(Language::English, "check_tool_updates")),
            std::string(tr(Language::English, "update_tools_by_itself"))};
        std::vector<int> faces_reached(option_faces.size(), 0);
        std::size_t categories_reached = 0;
        std::vector<FocusStop> stops;
        for (int i = 0; i < 250; ++i) {
            press_key(ImGuiKey_Tab);
            settle();
            const auto at = focus_stop(view);
            ASSERT_TRUE(at) << "Tab number " << i;
            if (!stops.empty() && at->id == stops.front().id && at->row == stops.front().row) break;
            // A field shows its caret; anything else the focus frame.
            if (!at->field) {
                EXPECT_TRUE(frame_drawn()) << "framed: " << static_cast<int>(at->control);
            }
            stops.push_back(*at);
            if (at->control != Control::Option) continue;
            for (std::size_t f = 0; f < option_faces.size(); ++f)
                faces_reached[f] += focus_shows(ui, option_faces[f]);
            categories_reached += focus_shows(ui, tr(Language::English, "sponsor_keep"));
            if (faces_reached[0] == 1 && categories_reached == 0 &&
                focus_shows(ui, option_faces[0])) {
                press_key(ImGuiKey_Enter);
                settle();
            }
        }
        ASSERT_FALSE(stops.empty());
        std::ranges::rotate(stops, std::ranges::find(stops, Control::Options, &FocusStop::control));
        EXPECT_EQ(stops.front().control, Control::Options);
        EXPECT_EQ(stops.back().control, Control::Log);
        const auto count = [&](Control c) {
            return std::ranges::count(stops, c, &FocusStop::control);
        };
        EXPECT_EQ(count(Control::Install), 0) << "disabled while downloads run";
        for (const Control c :
             {Control::Options, Control::History, Control::Language, Control::Url, Control::Folder,
              Control::Browse, Control::Format, Control::Quality, Control::Action, Control::Log})
            EXPECT_EQ(count(c), 1) << static_cast<int>(c);
        // Downloads at once, Cancel all, Clear failed (nothing has finished to clear).
        EXPECT_EQ(count(Control::QueueControl), 3);
        // 2 + 1 + 8 x 2 buttons of the rows, also of those scrolled out of sight.
        EXPECT_EQ(count(Control::RowButton), 19);
        EXPECT_EQ(count(Control::InstallMissing), 0) << "disabled while downloads run";
        if (options) {
            EXPECT_GE(count(Control::Option), 8);
            for (std::size_t f = 0; f < option_faces.size(); ++f)
                EXPECT_EQ(faces_reached[f], 1) << option_faces[f];
            EXPECT_EQ(categories_reached, kSponsorCategories.size());
        } else {
            EXPECT_EQ(count(Control::Option), 0);
        }

        // Reading order: the kinds in their order (which is the window's), the rows one after
        // another; within a window or pane top to bottom, left to right.
        const float line = ImGui::GetTextLineHeight() / 2.0f;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const FocusStop& stop = stops[i];
            const FocusStop& before = stops[i - 1];
            SCOPED_TRACE(testing::Message() << i << " kind " << static_cast<int>(stop.control)
                                            << " at " << stop.rect.Min.x << "," << stop.rect.Min.y);
            EXPECT_LE(before.control, stop.control);
            if (before.row && stop.row && *before.row != *stop.row) {
                EXPECT_EQ(*stop.row, *before.row + 1);
            } else if (before.window == stop.window) {
                const float dy = stop.rect.Min.y - before.rect.Min.y;
                EXPECT_GT(dy, -line);
                if (std::abs(dy) < line) {
                    EXPECT_GT(stop.rect.Min.x, before.rect.Min.x);
                }
            }
            if (stop.row && !before.row) {
                EXPECT_EQ(*stop.row, 0u);
            }
        }

        // Shift+Tab: the same stops the other way round.
        const auto now = focus_stop(view);
        ASSERT_TRUE(now);
        const std::size_t from = static_cast<std::size_t>(
            std::ranges::find(stops, now->id, &FocusStop::id) - stops.begin());
        ASSERT_LT(from, stops.size());
        for (std::size_t step = 1; step <= stops.size(); ++step) {
            const FocusStop& expected = stops[(from + stops.size() * 2 - step) % stops.size()];
            press_key(ImGuiKey_Tab, false, true);
            settle();
            const auto at = focus_stop(view);
            ASSERT_TRUE(at);
            EXPECT_EQ(at->id, expected.id) << "Shift+Tab number " << step;
            EXPECT_EQ(at->row, expected.row);
        }
        end_jobs();
    }
}

// The choices below the card and the missing tools' line at the foot are in the ring, after
// the log, in reading order: a list's ranges, All, None and boxes; a live video's part with its
// fields, chapters and cut, its chapters split, its formats and its start.
TEST_F(MainWindow, TheRingReachesTheCardsChoicesAndTheMissingToolsLine) {
    struct Case {
        const char* json;
        const char* only;  // ticked first, when not empty
        std::vector<std::string> faces;
        std::size_t fields;
    };
    const auto en = [](std::string_view key) { return std::string(tr(Language::English, key)); };
    std::string list = R"({"_type":"playlist","title":"Three","entries":[)";
    for (const char* title : {"One", "Two", "Three"})
        list += std::string(list.back() == '[' ? "" : ",") + R"({"title":")" + title +
                R"(","duration":61})";
    list += "]}";
    const Case cases[] = {
        {list.c_str(),
         "",
         {en("card_all"), en("card_none"), "1. One · 1:01", "2. Two · 1:01", "3. Three · 1:01"},
         1},
        {R"({"title":"A clip","duration":65,"live_status":"is_live",
  "chapters":[{"start_time":0,"end_time":20,"title":"Opening"},{"start_time":20,"end_time":65,"title":"Rest"}],
  "formats":[{"format_id":"v720","ext":"mp4","vcodec":"avc1","acodec":"none","height":720}]})",
         "card_only_part",
         {en("card_only_part"), en("card_chapter_pick"), en("card_remove_part"),
          en("card_add_part"), en("card_cut_exactly"), en("card_split_chapters"),
          en("card_formats"), en("card_live_from_start")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        start();
        ui.resize(ImVec2(900, 1000));
        click("Format:");  // the URL field, which has the keyboard at start, lets go of its text
        const std::string url = "https://example.invalid/card";
        ASSERT_TRUE(test::show_probe_answer(
            *app, jobs, url, std::make_shared<const ProbeResult>(*parse_probe_json(c.json))));
        settle();
        if (*c.only) click(en(c.only));
        ASSERT_TRUE(ui.shows(c.faces.front())) << "the card's choices are shown";
        click("Format:");  // nothing focused
        std::vector<FocusStop> stops;
        std::vector<int> reached(c.faces.size(), 0);
        for (int i = 0; i < 100; ++i) {
            press_key(ImGuiKey_Tab);
            settle();
            const auto at = focus_stop(view);
            ASSERT_TRUE(at) << "Tab number " << i;
            if (!stops.empty() && at->id == stops.front().id) break;
            stops.push_back(*at);
            if (at->control == Control::CardOption)
                for (std::size_t f = 0; f < c.faces.size(); ++f)
                    reached[f] += focus_shows(ui, c.faces[f], false);
            if (at->control == Control::InstallMissing) {
                EXPECT_TRUE(focus_shows(ui, en("install_missing_tools")));
            }
        }
        for (std::size_t f = 0; f < c.faces.size(); ++f)
            EXPECT_EQ(reached[f], 1) << c.faces[f];
        const auto card = std::ranges::count(stops, Control::CardOption, &FocusStop::control);
        EXPECT_EQ(card, static_cast<std::ptrdiff_t>(c.faces.size() + c.fields));
        EXPECT_EQ(std::ranges::count(stops, true, &FocusStop::field),
                  static_cast<std::ptrdiff_t>(2 + c.fields))
            << "the URL and folder fields and the card's";
        EXPECT_EQ(std::ranges::count(stops, Control::InstallMissing, &FocusStop::control), 1);
        // After the log, in reading order, the missing tools' line last.
        std::ranges::rotate(stops, std::ranges::find(stops, Control::Options, &FocusStop::control));
        for (std::size_t i = 1; i < stops.size(); ++i)
            EXPECT_LE(stops[i - 1].control, stops[i].control) << i;
        const float line = ImGui::GetTextLineHeight() / 2.0f;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const FocusStop& stop = stops[i];
            const FocusStop& before = stops[i - 1];
            if (stop.control != Control::CardOption || before.control != Control::CardOption ||
                before.window != stop.window)
                continue;
            const float dy = stop.rect.Min.y - before.rect.Min.y;
            EXPECT_GT(dy, -line) << i;
            if (std::abs(dy) < line) {
                EXPECT_GT(stop.rect.Min.x, before.rect.Min.x) << i;
            }
        }
        EXPECT_EQ(stops.back().control, Control::InstallMissing);
    }
}

// Enter on a row's focused button presses it.
TEST_F(MainWindow, EnterPressesARowsFocusedButton) {
    attach_job();
    job_sender->send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
    job_sender->send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
    app->edit_settings().url.clear();
    settle();
    click("Format:");
    for (int i = 0; i < 40 && focused_control(view) != Control::RowButton; ++i) {
        press_key(ImGuiKey_Tab);
        settle();
    }
    ASSERT_EQ(focused_control(view), Control::RowButton);  // Retry, left of Remove
    press_key(ImGuiKey_Enter);
    settle();
    EXPECT_EQ(app->queue().front().state, ItemState::Running) << "tried again";
}

// What the keys do on a focused control: a table of key paths from the URL field.
TEST_F(MainWindow, KeysPressButtonsAndWorkLists) {
    struct Step {
        ImGuiKey key;
        bool shift = false;
        bool alt = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> keys;
        std::string format_after;  // the format chosen afterwards
        bool list_open_after;
        std::string picker_title_after;
    };
    constexpr ImGuiKey kTab = ImGuiKey_Tab, kSpace = ImGuiKey_Space, kEnter = ImGuiKey_Enter,
                       kDown = ImGuiKey_DownArrow, kEscape = ImGuiKey_Escape;
    const Case cases[] = {
        {"Enter presses Browse", {{kTab}, {kTab}, {kEnter}}, "mp4", false, "Select output folder"},
        {"Space presses Browse", {{kTab}, {kTab}, {kSpace}}, "mp4", false, "Select output folder"},
        {"Space opens the format list", {{kTab}, {kTab}, {kTab}, {kSpace}}, "mp4", true, ""},
        {"Alt+Down opens it", {{kTab}, {kTab}, {kTab}, {kDown, false, true}}, "mp4", true, ""},
        {"Escape closes it unchanged",
         {{kTab}, {kTab}, {kTab}, {kSpace}, {kDown}, {kEscape}},
         "mp4",
         false,
         ""},
        {"the arrows move in it and Enter picks",
         {{kTab}, {kTab}, {kTab}, {kSpace}, {kDown}, {kEnter}},
         "webm",
         false,
         ""},
        {"and Space picks",
         {{kTab}, {kTab}, {kTab}, {kDown, false, true}, {kDown}, {kDown}, {kSpace}},
         "mkv",
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        settle();
        ASSERT_EQ(focused_control(view), Control::Url);
        for (const Step& step : c.keys) {
            ImGui::GetIO().KeyAlt = step.alt;
            press_key(step.key, false, step.shift);
            ImGui::GetIO().KeyAlt = false;
            settle();
        }
        EXPECT_EQ(app->settings().video_format, c.format_after);
        EXPECT_EQ(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId), c.list_open_after);
        EXPECT_EQ(picker_title, c.picker_title_after);
        picker_title.clear();
    }
}

// A click on a field while a list is open closes the list and gives the field the keyboard.
TEST_F(MainWindow, ClickOnAFieldWhileAListIsOpenFocusesTheField) {
    for (const bool url : {true, false}) {
        SCOPED_TRACE(url ? "URL" : "folder");
        start();
        app->edit_settings().url.clear();
        app->edit_settings().output_directory.clear();
        settle();
        click("mp4");
        ASSERT_TRUE(ui.shows("webm"));
        click(url ? url_field() : folder_field());
        EXPECT_FALSE(ui.shows("webm"));
        ui.type("typed");
        settle();
        EXPECT_EQ(url ? app->settings().url : app->settings().output_directory, "typed");
    }
}

// After a download the status names its file, and "Open folder" beside it shows the file;
// there is no such button while a download runs or after one that failed.
TEST_F(MainWindow, OpenFolderShowsTheDownloadedFile) {
    for (const Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Japanese");
        shown_files.clear();
        app->edit_settings().language = language;
        const std::string open(tr(language, "open_folder"));
        // Each row that landed has its own button too; the status line's is for the item it
        // tells of.
        const std::filesystem::path file = dir / "clip.mp4";  // as yt-dlp names it, absolute
        attach_job();
        job_sender->send(JobEvent{
            JobEvent::StageChanged{Stage::Downloading, StreamRole::Whole, {}, path_to_utf8(file)}});
        settle();
        job_sender->send(JobEvent{JobEvent::Finished{}});
        settle();
        const std::string status =
            fill_in(tr(language, "download_complete_file"), {{"file", "clip.mp4"}});
        EXPECT_EQ(app->status_line(), status);
        EXPECT_TRUE(ui.shows(status, false));
        click(open);
        EXPECT_EQ(shown_files, std::vector<std::filesystem::path>{file});

        attach_job();
        settle();
        job_sender->send(JobEvent{JobEvent::Finished{std::unexpected(std::string("boom"))}});
        settle();
        EXPECT_EQ(app->status_line(), std::string(tr(language, "download_failed")) + " boom");
    }
}

// The window's picker answers in a later frame; while it is open Browse opens no second one.
TEST_F(MainWindow, BrowseWaitsWhileThePickerIsOpen) {
    view.picker_open = true;
    click("Browse");
    EXPECT_EQ(picker_title, "") << "no second picker";
    view.picker_open = false;
    click("Browse");
    EXPECT_EQ(picker_title, "Select output folder");
}

// A picker that hands back a Linux name's raw bytes cannot make config.json unreadable.
TEST_F(MainWindow, PickedFolderThatIsNotUtf8LosesNoSetting) {
    click("English");
    click("日本語");
    settle();
    ASSERT_EQ(saved_config().language, Language::Japanese);
    picked_folder = "/videos/\xC6\xE9t\xE9";
    click(tr(Language::Japanese, "browse"));
    settle();
    EXPECT_EQ(app->settings().output_directory, *picked_folder);
    const AppConfig saved = saved_config();
    EXPECT_EQ(saved.language, Language::Japanese) << "the file still reads";
    EXPECT_EQ(saved.output_directory, dir.path().string());
    EXPECT_EQ(std::count(app->shown_log().text.begin(), app->shown_log().text.end(), '\n'), 0)
        << app->shown_log().text;
    EXPECT_NE(app->shown_log().text.find("UTF-8 のテキストではない"), std::string::npos)
        << app->shown_log().text;
}

TEST_F(MainWindow, TypingIntoTheUrlFieldSavesAtOnce) {
    click("https://...");
    ui.type("https://example.org/v");
    frame();
    EXPECT_EQ(app->settings().url, "https://example.org/v");
    EXPECT_EQ(saved_config().last_url, "https://example.org/v");
}

TEST_F(MainWindow, SecondaryClickOpensTheMenuAtThePointer) {
    click("https://...", kPrimary);
    EXPECT_FALSE(view.menu.open());

    app->edit_settings().url = "";
    settle();
    const ImVec2 pointer = where("https://...");
    click(pointer, kSecondary);
    ASSERT_TRUE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::Url);
    EXPECT_NEAR(view.menu.pos->x, pointer.x, 1.0f);
    EXPECT_NEAR(view.menu.pos->y, pointer.y, 1.0f);
    for (const char* entry : {"Copy", "Cut", "Paste"})
        EXPECT_TRUE(ui.shows(entry)) << entry;
    ASSERT_TRUE(view.menu.rect.has_value());
    EXPECT_GT(where("Copy").y, pointer.y) << "below the pointer, the field's label uncovered";
}

TEST_F(MainWindow, MenuNearTheWindowsEdgeOpensTowardsTheInside) {
    struct Case {
        ImVec2 size;
        bool on_log;  // else on the URL field
    };
    // The tools are in place: the log reaches the window's foot.
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe})
        test::write_file(dir / tool_file_name(tool), "");
    app->check_tools();
    app->edit_settings().url = "u";
    app->append_log("a log line");
    for (const Case& c :
         {Case{{660, 540}, false}, Case{{480, 380}, false}, Case{{660, 540}, true}}) {
        SCOPED_TRACE(c.on_log);
        ui.resize(c.size);
        settle();
        const ImVec2 pointer(c.size.x - 12, c.on_log ? c.size.y - 12 : where("u").y);
        click(pointer, kSecondary);
        ASSERT_TRUE(view.menu.open());
        EXPECT_EQ(view.menu.target, c.on_log ? ContextMenu::Target::Log : ContextMenu::Target::Url);
        settle();
        const Rect menu = *view.menu.rect;
        EXPECT_LE(menu.max_x, c.size.x);
        EXPECT_LE(menu.max_y, c.size.y);
        EXPECT_FLOAT_EQ(menu.max_x, pointer.x) << "opened leftwards from the pointer";
        if (c.on_log) {
            EXPECT_FLOAT_EQ(menu.max_y, pointer.y) << "and upwards";
        }
        click(ImVec2(10, 10));
        ASSERT_FALSE(view.menu.open());
    }
}

TEST_F(MainWindow, MenuEntriesActOnTheWholeField) {
    struct Case {
        const char* target;  // the field the menu is opened on
        const char* entry;
        std::string field;
        std::optional<std::string> system_clipboard;
        std::string field_after;
        std::optional<std::string> clipboard_after;  // what the window wrote
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"url", "Copy", "abc def", none, "abc def", "abc def"},
        {"output", "Copy", "", none, "", none},
        {"output", "Copy", "/v", none, "/v", "/v"},
        {"url", "Cut", "abc", none, "", "abc"},
        {"url", "Cut", "", none, "", none},
        {"output", "Cut", "/v", none, "", "/v"},
        {"url", "Paste", "old", "new\nline ", "new\nline ", none},
        {"output", "Paste", "/old", "/new", "/new", none},
        {"url", "Paste", "old", none, "old", none},  // only an image on the clipboard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.entry + " '" + c.field + "'");
        const bool url = std::string_view(c.target) == "url";
        std::string& field = url ? app->edit_settings().url : app->edit_settings().output_directory;
        // Something else in the field first, so the menu opens on a known text; no field is
        // being edited (the URL field has the keyboard at start), or it would keep its own text.
        click("Status:");
        field = "x";
        ui.clipboard.reset();
        system_clipboard = c.system_clipboard;
        settle();
        const ImVec2 at = url ? where("x") : ImVec2(where("Browse").x - 60, where("Browse").y);
        click(at, kSecondary);
        ASSERT_TRUE(view.menu.open());
        ASSERT_EQ(view.menu.target,
                  url ? ContextMenu::Target::Url : ContextMenu::Target::OutputFolder);
        field = c.field;
        settle();
        click(c.entry);
        EXPECT_EQ(field, c.field_after);
        EXPECT_EQ(ui.clipboard, c.clipboard_after);
        EXPECT_FALSE(view.menu.open());
        EXPECT_EQ(view.menu.target,
                  url ? ContextMenu::Target::Url : ContextMenu::Target::OutputFolder)
            << "kept for the next opening";
        EXPECT_FALSE(ui.shows("Paste"));
    }
}

TEST_F(MainWindow, MenuEntriesActOnTheSelectionInTheField) {
    struct Case {
        std::string field;
        const char* word;  // double-clicked, so selected
        const char* entry;
        std::string field_after;
        std::optional<std::string> clipboard_after;
    };
    const Case cases[] = {
        {"abc def", "def", "Copy", "abc def", "def"},
        {"abc def", "abc", "Cut", " def", "abc"},
        {"abc def", "def", "Paste", "abc xyz", std::nullopt},
        {"日本語 abc", "abc", "Copy", "日本語 abc", "abc"},  // bytes, not characters
        {"日本語 abc", "abc", "Cut", "日本語 ", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.word + " " + c.entry);
        app->edit_settings().url = c.field;
        ui.clipboard.reset();
        system_clipboard = "xyz";
        settle();
        const ImVec2 word = where(c.word, false);
        click(word);
        click(word);  // a double click selects the word
        click(word, kSecondary);
        ASSERT_TRUE(view.menu.open());
        click(c.entry);
        EXPECT_EQ(app->settings().url, c.field_after);
        EXPECT_EQ(ui.clipboard, c.clipboard_after);
        click(ImVec2(300, 10));  // leaves the field
    }
}

TEST_F(MainWindow, QuotesAroundAWholeFolderOrUrlAreTakenOff) {
    // Pasted through the menu.
    system_clipboard = R"("C:\Users\me\Videos")";
    click(folder_field(), kSecondary);
    click("Paste");
    EXPECT_EQ(app->settings().output_directory, R"(C:\Users\me\Videos)");

    // Pasted with Ctrl+V and typed.
    struct Case {
        bool url;
        const char* clipboard;
        const char* typed;
        std::string after;
    };
    for (const Case& c :
         {Case{false, R"("/videos/a b")", "", "/videos/a b"},
          Case{true, "", R"("https://example.org/v")", "https://example.org/v"},
          Case{true, "", R"("a" "b")", R"("a" "b")"}, Case{false, R"("/v)", "", R"("/v)"}}) {
        SCOPED_TRACE(c.after);
        ui.clipboard = c.clipboard;
        click(c.url ? url_field() : folder_field());
        press_key(ImGuiKey_A, true);  // what the field held is replaced
        if (*c.clipboard) press_key(ImGuiKey_V, true);
        ui.type(c.typed);
        frame();
        EXPECT_EQ(c.url ? app->settings().url : app->settings().output_directory, c.after);
        click(ImVec2(300, 10));
        EXPECT_EQ(c.url ? app->settings().url : app->settings().output_directory, c.after)
            << "after leaving the field";
    }
    EXPECT_EQ(saved_config().output_directory, R"("/v)");
}

// A link pasted into the URL field (Ctrl+V, or the menu's Paste) is asked about at once; one
// typed waits for a pause in the typing.
TEST_F(MainWindow, APastedLinkIsAskedAboutAtOnce) {
    test::write_file(dir / tool_file_name(Tool::YtDlp), "");
    ui.clipboard = "https://example.org/pasted";
    click(url_field());
    press_key(ImGuiKey_V, true);
    frame();
    EXPECT_EQ(app->link_probe().status, ProbeStatus::Running);
    EXPECT_NE(jobs.newest(JobKind::Probe, "https://example.org/pasted"), nullptr);

    ui.type("x");  // a keystroke after it
    frame();
    frame();
    EXPECT_EQ(app->settings().url, "https://example.org/pastedx");
    EXPECT_EQ(app->link_probe().url, "https://example.org/pastedx");
    EXPECT_EQ(app->link_probe().status, ProbeStatus::Waiting);
    EXPECT_EQ(jobs.newest(JobKind::Probe, "https://example.org/pastedx"), nullptr);
    click(ImVec2(300, 10));  // leaves the field

    system_clipboard = "https://example.org/menu";
    click(url_field(), kSecondary);
    press_key(ImGuiKey_A, true);
    click(url_field(), kSecondary);
    click("Paste");
    frame();
    EXPECT_NE(jobs.newest(JobKind::Probe, app->settings().url), nullptr) << app->settings().url;
}

TEST_F(MainWindow, EnterInTheUrlFieldStartsTheDownload) {
    click("https://...");
    press_key(ImGuiKey_Enter);
    EXPECT_EQ(app->status_line(), "Please enter a video URL.") << "as Download would";
    EXPECT_FALSE(app->is_downloading());

    // While a download runs Enter adds the link as Download would, and cancels nothing.
    app->edit_settings().downloads_at_once = 1;
    attach_job();
    app->edit_settings().url = "http://127.0.0.1:9/clip.mp4";
    settle();
    click("http://127.0.0.1:9/clip.mp4");
    press_key(ImGuiKey_Enter);
    EXPECT_TRUE(app->is_downloading());
    EXPECT_FALSE(stop_requested());
    ASSERT_EQ(app->queue().size(), 2u);
    EXPECT_EQ(app->queue().back().state, ItemState::Waiting) << "one at a time";
    end_jobs();
    app->edit_settings().downloads_at_once = 2;
    settle();

    jobs.real = {JobKind::Download};      // a real run from here on
    click(ImVec2(640, where("URL:").y));  // past the end of the text
    ui.type("?v=1");
    press_key(ImGuiKey_Enter);
    ASSERT_EQ(app->queue().size(), 1u) << app->status_line();
    EXPECT_EQ(app->queue().back().url, "http://127.0.0.1:9/clip.mp4?v=1");
    EXPECT_EQ(saved_config().last_url, "http://127.0.0.1:9/clip.mp4?v=1");
    // The job cannot reach its sources and ends.
    for (int i = 0; i < 3000 && app->is_downloading(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    EXPECT_FALSE(app->is_downloading());
}

TEST_F(MainWindow, ClickOutsideClosesTheMenu) {
    for (int button : {kPrimary, kSecondary}) {
        click("https://...", kSecondary);
        ASSERT_TRUE(view.menu.open());
        click(ImVec2(300, 520), button);
        EXPECT_FALSE(view.menu.open()) << button;
        EXPECT_FALSE(view.menu.rect.has_value());
    }
}

TEST_F(MainWindow, SecondaryClickOnTheOtherFieldWhileOpenClosesInsteadOfMoving) {
    click("https://...", kSecondary);
    ASSERT_TRUE(view.menu.open());
    const ImVec2 folder(where("Browse").x - 60, where("Browse").y);
    click(folder, kSecondary);
    EXPECT_FALSE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::OutputFolder);
    click(folder, kSecondary);
    ASSERT_TRUE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::OutputFolder);
    EXPECT_FLOAT_EQ(view.menu.pos->y, folder.y);
}

TEST_F(MainWindow, MenuOpensOnTheOtherFieldRightAfterAnEntryWasUsed) {
    app->edit_settings().url = "abc";
    settle();
    click("abc", kSecondary);
    click("Copy");
    ASSERT_FALSE(view.menu.open());
    EXPECT_FALSE(view.menu.rect.has_value());
    click(ImVec2(where("Browse").x - 60, where("Browse").y), kSecondary);
    EXPECT_TRUE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::OutputFolder);
}

TEST_F(MainWindow, CutOfTheUrlSavesLastUrlAbsent) {
    app->edit_settings().url = "https://example.org/v";
    settle();
    ASSERT_EQ(saved_config().last_url, "https://example.org/v");
    click("https://example.org/v", kSecondary);
    press(where("Cut"));
    release();
    EXPECT_EQ(app->settings().url, "");
    EXPECT_FALSE(saved_config().last_url.has_value()) << "saved at the end of that frame";
    EXPECT_EQ(ui.clipboard, "https://example.org/v");
}

TEST_F(MainWindow, MenuEntriesInJapanese) {
    app->edit_settings().language = Language::Japanese;
    settle();
    click("https://...", kSecondary);
    for (const char* entry : {"コピー", "切り取り", "貼り付け"})
        EXPECT_TRUE(ui.shows(entry));
}

TEST_F(MainWindow, LogViewDrawsOnlyVisibleRowsAndSticksToTheEnd) {
    for (int i = 0; i < 1000; ++i)
        app->append_log("line " + std::to_string(i));
    frame();
    EXPECT_TRUE(ui.shows("line 999"));
    EXPECT_FALSE(ui.shows("line 0"));
    int drawn = 0;
    for (int i = 0; i < 1000; ++i)
        drawn += ui.shows("line " + std::to_string(i)) ? 1 : 0;
    const float rows = log_window()->InnerRect.GetHeight() / ImGui::GetTextLineHeight();
    EXPECT_GE(drawn, static_cast<int>(rows));
    EXPECT_LE(drawn, static_cast<int>(rows) + 2);

    app->append_log("line 1000");
    frame();
    EXPECT_TRUE(ui.shows("line 1000"));

    // Display only: clicking and typing into it change nothing.
    const std::string before = app->shown_log().text;
    click("line 1000");
    ui.type("zz");
    settle();
    EXPECT_EQ(app->shown_log().text, before);

    // A fresh log starts over: a download's, shown once it starts.
    attach_job();
    job_sender->send({JobEvent::Log{"fresh"}});
    frame();
    EXPECT_TRUE(ui.shows("fresh"));
    EXPECT_FALSE(ui.shows("line 1000"));
}

TEST_F(MainWindow, LogSelectionByDragShiftClickDoubleClickAndCtrlA) {
    for (const char* line : {"alpha one", "beta two", "gamma three"})
        app->append_log(line);
    settle();

    // A drag from the start of one line to before "two" on the next, either way round.
    drag(on_line("alpha one"), on_line("two"));
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "alpha one\nbeta ");
    drag(on_line("two"), on_line("alpha one"));
    ui.clipboard.reset();
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "alpha one\nbeta ");

    // A click puts the start; Shift+click extends to past the end of the last line.
    click(on_line("beta two"));
    ui.set_modifiers(false, true);
    click(on_line("gamma three", 400));
    ui.set_modifiers(false, false);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "beta two\ngamma three");

    // A double click picks a word.
    click(on_line("three", 2));
    click(on_line("three", 2));
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "three");

    // Ctrl+A while the log has focus takes all of it.
    press_key(ImGuiKey_A, true);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, app->shown_log().text);

    // A plain click leaves nothing selected, and Ctrl+C then copies nothing.
    click(on_line("alpha one"));
    ui.clipboard.reset();
    copy_shortcut();
    EXPECT_FALSE(ui.clipboard.has_value());
}

TEST_F(MainWindow, CtrlAAndCtrlCInAFieldStayInTheField) {
    app->append_log("log text");
    settle();
    drag(on_line("log text"), on_line("log text", 400));
    click(url_field());
    ui.type("typed");
    frame();
    press_key(ImGuiKey_A, true);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "typed");
    EXPECT_EQ(selected_text(app->shown_log().text, view.log_view.lines, view.log_view.selection),
              "log text")
        << "the log's selection is its own";
}

TEST_F(MainWindow, LogMenuCopiesTheSelectionOrEverything) {
    for (const char* line : {"first line", "second line"})
        app->append_log(line);
    settle();

    click(on_line("second line"), kSecondary);
    ASSERT_TRUE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::Log);
    EXPECT_TRUE(ui.shows("Copy all"));
    // Nothing selected: Copy is greyed and does nothing.
    const auto copy = ui.find("Copy");
    ASSERT_TRUE(copy);
    EXPECT_LT(copy->colour >> IM_COL32_A_SHIFT, 255u);
    click("Copy");
    EXPECT_FALSE(ui.clipboard.has_value());
    click("Copy all");
    EXPECT_EQ(ui.clipboard, "first line\nsecond line");
    EXPECT_FALSE(view.menu.open());

    click(on_line("second", 2));
    click(on_line("second", 2));  // selects "second"
    click(on_line("second", 2), kSecondary);
    click("Copy");
    EXPECT_EQ(ui.clipboard, "second");
    EXPECT_FALSE(view.menu.open());
    EXPECT_EQ(selected_text(app->shown_log().text, view.log_view.lines, view.log_view.selection),
              "second")
        << "the selection stays";

    app->edit_settings().language = Language::Japanese;
    settle();
    click(on_line("first line"), kSecondary);
    EXPECT_TRUE(ui.shows("コピー"));
    EXPECT_TRUE(ui.shows("すべてコピー"));
}

// The status is copied like the log: a click selects it whole, Ctrl+C or the menu copies it,
// a click elsewhere lets it go; with a field being edited Ctrl+C stays the field's.
TEST_F(MainWindow, StatusLineCanBeSelectedAndCopied) {
    app->edit_settings().url = "   ";
    settle();
    click("Download");
    const std::string status = "Please enter a video URL.";
    ASSERT_EQ(app->status_line(), status);

    copy_shortcut();
    EXPECT_FALSE(ui.clipboard.has_value()) << "nothing selected yet";
    click(where(status, false));
    EXPECT_TRUE(view.status_selected);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, status);

    ui.clipboard.reset();
    click(where("Status:", false));
    EXPECT_FALSE(view.status_selected);
    copy_shortcut();
    EXPECT_FALSE(ui.clipboard.has_value());

    click(where(status, false), kSecondary);
    ASSERT_TRUE(view.menu.open());
    EXPECT_EQ(view.menu.target, ContextMenu::Target::Status);
    EXPECT_FALSE(ui.shows("Copy all"));
    click("Copy");
    EXPECT_EQ(ui.clipboard, status);
    EXPECT_FALSE(view.menu.open());

    ui.clipboard.reset();
    click(where(status, false));
    click(url_field());
    app->edit_settings().language = Language::Japanese;  // the status reads in the new language
    settle();
    EXPECT_FALSE(view.status_selected);
    click(where(app->status_line(), false));
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, app->status_line());
    EXPECT_NE(app->status_line(), status);
}

TEST_F(MainWindow, LongLogLinesCanBeScrolledToTheirEnd) {
    const std::string line =
        "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by "
        "<HTTPError 404: 'Not Found'>); please report this issue on the project's tracker, "
        "with the full output, at https://example.org/a/very/long/address/that/goes/on END";
    app->append_log("short");
    app->append_log(line);
    app->append_log("short again");
    settle();
    ASSERT_TRUE(log_window()->ScrollbarX) << "a horizontal scrollbar";
    const float right = log_window()->InnerRect.Max.x;
    // Being in the draw data is not enough: a long line's glyphs can be there though they lie
    // beyond the log's right edge, where clipping hides them. So the text's right end is compared
    // with that edge.
    const auto end_visible = [&] {
        const auto found = ui.find("on END", false);
        return found && found->max.x <= right;
    };
    EXPECT_FALSE(end_visible());
    const ImVec2 in_log = log_window()->InnerRect.GetCenter();
    ui.move(in_log);
    for (int i = 0; i < 100 && !end_visible(); ++i) {
        // Negative sideways turns scroll to the right. ImGui uses a turn up within one frame, so
        // it is set again on each round.
        ui.wheel(0.0f, -1.0f);
        frame();
    }
    EXPECT_TRUE(end_visible());
    // Scrolled as far as it goes, the end is in view.
    ui.wheel(0.0f, -20.0f);
    settle();
    EXPECT_TRUE(end_visible());

    // The whole line copies, whatever part of it is in view.
    click(in_log);
    press_key(ImGuiKey_A, true);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "short\n" + line + "\nshort again");
}

TEST_F(MainWindow, LogFollowsTheEndOnlyWhileAtTheEnd) {
    for (int i = 0; i < 100; ++i)
        app->append_log("line " + std::to_string(i));
    frame();
    ASSERT_TRUE(ui.shows("line 99"));
    ASSERT_TRUE(view.log_view.follow_end);

    // A turn of the wheel in the frame that new lines arrive holds the view there.
    ui.move(on_line("line 95"));
    ui.wheel(1.0f);
    app->append_log("line 100");
    frame();
    EXPECT_FALSE(view.log_view.follow_end);
    EXPECT_FALSE(ui.shows("line 100"));
    const float top = log_window()->Scroll.y;
    for (int i = 101; i < 120; ++i) {
        app->append_log("line " + std::to_string(i));
        frame();
    }
    EXPECT_EQ(log_window()->Scroll.y, top) << "the view stays where the user put it";
    EXPECT_FALSE(ui.shows("line 119"));

    // Back at the end, it follows again.
    for (int i = 0; i < 30 && !view.log_view.follow_end; ++i) {
        ui.wheel(-1.0f);
        frame();
    }
    EXPECT_TRUE(view.log_view.follow_end);
    app->append_log("line 120");
    frame();
    EXPECT_TRUE(ui.shows("line 120"));

    // A new download's log starts at its end again.
    ui.wheel(3.0f);
    frame();
    ASSERT_FALSE(view.log_view.follow_end);
    attach_job();
    for (int i = 0; i < 100; ++i)
        job_sender->send({JobEvent::Log{"next " + std::to_string(i)}});
    frame();
    EXPECT_TRUE(ui.shows("next 99"));
}

TEST_F(MainWindow, LayoutFollowsTheWindowSize) {
    // The tools are in place: the first start's line about missing ones has its own test.
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe})
        test::write_file(dir / tool_file_name(tool), "");
    app->check_tools();
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Size {
        float w, h;
    };
    // The smallest window: every control still fits there.
    const Size smallest{kMinimumWindowSize.width, kMinimumWindowSize.height};
    for (const Size size : {smallest, Size{660, 540}, Size{1200, 850}}) {
        for (const Language language : {Language::English, Language::Japanese}) {
            for (const bool downloading : {false, true}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                             (language == Language::English ? "en" : "ja") +
                             (downloading ? " downloading" : ""));
                ui.resize({size.w, size.h});
                app->edit_settings().language = language;
                app->edit_settings().url = "";
                app->edit_settings().output_directory = "/v";
                if (downloading) attach_job();
                settle();
                const auto t = [&](const char* key) { return std::string(tr(language, key)); };
                // Every text whole inside the window.
                std::vector<std::string> texts{
                    t("install_tools"),
                    t("language"),
                    t("url"),
                    "https://...",
                    t("output_folder"),
                    t("browse"),
                    t("format"),
                    "mp4",
                    t("quality"),
                    t("quality_best"),
                    t("status"),
                    t("log_output"),
                    t(language == Language::English ? "english" : "japanese"),
                    t("download"),
                    t("queue_at_once"),
                    t("queue_cancel_all"),
                    t("queue_clear_finished"),
                    t("queue_clear_failed")};
                if (downloading) texts.push_back(t("downloading"));
                for (const std::string& text : texts) {
                    // The status of a running item follows its label closely.
                    const auto found = ui.find(text, !(downloading && text == t("status")));
                    ASSERT_TRUE(found) << text;
                    EXPECT_GE(found->min.x, style.WindowPadding.x - 1.0f) << text;
                    EXPECT_LE(found->max.x, size.w - style.WindowPadding.x) << text;
                    EXPECT_LE(found->max.y, size.h - style.WindowPadding.y) << text;
                }
                // Nothing in the action row runs into its neighbour.
                const auto quality = ui.find(t("quality_best"));
                const auto action = ui.find(t("download"));
                const float quality_right = quality->max.x + ImGui::GetFrameHeight();
                if (downloading)
                    EXPECT_LT(quality_right, ui.find(t("downloading"))->min.x);
                else
                    EXPECT_LT(quality_right, action->min.x);
                // Browse and the action button end at the right edge, the log at the bottom.
                const float right = size.w - style.WindowPadding.x;
                EXPECT_NEAR(ui.find(t("browse"))->max.x + style.FramePadding.x, right, 2.0f);
                EXPECT_NEAR(action->max.x + style.FramePadding.x, right, 2.0f);
                EXPECT_NEAR(log_window()->Rect().Max.y, size.h - style.WindowPadding.y, 1.0f);
                EXPECT_NEAR(log_window()->Rect().Max.x, right, 1.0f);
                if (downloading) {
                    end_jobs();
                }
            }
        }
        // The two fields reach the right edge: a click near it lands in them.
        app->edit_settings().language = Language::English;
        settle();
        click(ImVec2(size.w - 16, where("URL:").y));
        ui.type("u");
        frame();
        EXPECT_EQ(app->settings().url, "u");
        const auto browse = ui.find("Browse");
        click(ImVec2(browse->min.x - style.FramePadding.x - style.ItemSpacing.x - 6,
                     browse->centre().y));
        ui.type("w");
        frame();
        EXPECT_EQ(app->settings().output_directory, "/vw");
        click(ImVec2(10, 10));
    }
}

TEST_F(MainWindow, AtTheFirstSizeTheWindowLooksAsItDid) {
    // Rows where they always were; the folder field about as wide as its old 470 points.
    EXPECT_NEAR(where("URL:").y, 51, 2);
    EXPECT_NEAR(where("Browse").y, 83, 2);
    EXPECT_NEAR(where("Download").y, 115, 2);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float field_left = ui.find("Output folder:")->max.x + style.ItemSpacing.x;
    const float field_right = ui.find("Browse")->min.x - style.FramePadding.x - style.ItemSpacing.x;
    EXPECT_NEAR(field_right - field_left, 470, 50);
    // The log keeps 15 lines: the queue's own line above its rows took one.
    const float rows = log_window()->InnerRect.GetHeight() / ImGui::GetTextLineHeight();
    EXPECT_GE(rows, 15);
}

// What the X server under Xvfb takes in one request (4,194,303 four-byte units, less the
// request's own 28 bytes): the most that korvane can put on the clipboard there.
constexpr std::size_t kXvfbClipboardLimit = 16'777'184;

// A copy of 20 MiB while a download runs: whole where the clipboard takes it, else its end
// from a line start, with a note in the log in the window's language; the download goes on.
TEST_F(MainWindow, LargeCopyKeepsItsEndWithinTheClipboardLimit) {
    struct Case {
        std::size_t limit;
        Language language;
        bool by_menu;  // Copy all, else Ctrl+A and Ctrl+C
    };
    for (const Case& c : {Case{std::numeric_limits<std::size_t>::max(), Language::English, false},
                          Case{kXvfbClipboardLimit, Language::English, false},
                          Case{kXvfbClipboardLimit, Language::Japanese, true}}) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.by_menu ? " menu" : " keys"));
        start();
        view.clipboard_limit = c.limit;
        app->edit_settings().language = c.language;
        attach_job();
        const std::string line(1000, 'x');
        for (int i = 0; i < 21 * 1024; ++i)
            job_sender->send({JobEvent::Log{std::to_string(i) + " " + line}});
        settle();
        const std::string log = app->shown_log().text;
        ASSERT_GT(log.size(), 20u << 20);
        ui.clipboard.reset();
        if (c.by_menu) {
            click(log_window()->InnerRect.GetCenter(), kSecondary);
            click(tr(c.language, "copy_all"));
        } else {
            click(log_window()->InnerRect.GetCenter());
            press_key(ImGuiKey_A, true);
            copy_shortcut();
        }
        ASSERT_TRUE(ui.clipboard.has_value());
        if (c.limit >= log.size()) {
            EXPECT_EQ(ui.clipboard->size(), log.size());
            EXPECT_TRUE(*ui.clipboard == log);
            EXPECT_EQ(app->shown_log().text, log) << "nothing to say";
        } else {
            const std::string& copied = *ui.clipboard;
            EXPECT_LE(copied.size(), c.limit);
            EXPECT_GT(copied.size(), c.limit - line.size() - 16) << "as much as fits";
            EXPECT_TRUE(log.ends_with(copied));
            EXPECT_EQ(log[log.size() - copied.size() - 1], '\n') << "from a line start";
            const auto grouped = [](std::size_t n) {
                std::string digits = std::to_string(n);
                for (std::size_t i = digits.size(); i > 3; i -= 3)
                    digits.insert(i - 3, 1, ',');
                return digits;
            };
            EXPECT_EQ(app->shown_log().text.substr(log.size() + 1),
                      fill_in(tr(c.language, "copy_trimmed"), {{"limit", "16,777,184"},
                                                               {"copied", grouped(copied.size())},
                                                               {"total", grouped(log.size())}}));
        }
        EXPECT_TRUE(app->is_downloading()) << "the download goes on";
        job_sender->send({JobEvent::Log{"after the copy"}});
        settle();
        EXPECT_TRUE(ui.shows("after the copy"));
        end_jobs();
    }
}

// The clipboard takes text up to its first NUL: a NUL in the log is copied as U+2400.
TEST_F(MainWindow, NulInTheLogDoesNotCutTheCopyShort) {
    app->append_log(std::string_view("before\0after", 12));
    app->append_log("next line");
    settle();
    click(on_line("before", 2));
    press_key(ImGuiKey_A, true);
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "before␀after\nnext line");
    click(on_line("next line"), kSecondary);
    click("Copy all");
    EXPECT_EQ(ui.clipboard, "before␀after\nnext line");
}

// Past the log's bound the oldest lines go in a batch; the view keeps the selection and the
// place the user scrolled to on the lines that stay, and the first line says how many went.
TEST_F(MainWindow, DroppedLinesKeepTheSelectionAndTheScrollOnTheLinesThatStay) {
    const LogBounds bounds;
    for (std::size_t i = 0; i < bounds.max_lines; ++i)
        app->append_log("line " + std::to_string(i));
    settle();
    ASSERT_EQ(app->shown_log().tally.dropped, 0u);
    const std::string last = "line " + std::to_string(bounds.max_lines - 1);
    ASSERT_TRUE(ui.shows(last));

    // A word selected at the end, then the view scrolled up a few rows.
    click(on_line(last, 2));
    click(on_line(last, 2));
    ui.move(log_window()->InnerRect.GetCenter());
    ui.wheel(2.0f);
    frame();
    ASSERT_FALSE(view.log_view.follow_end);
    settle();
    const float top = log_window()->InnerRect.Min.y + ImGui::GetTextLineHeight();
    std::string shown_before;
    for (std::size_t i = bounds.max_lines - 60; i < bounds.max_lines; ++i) {
        const auto found = ui.find("line " + std::to_string(i));
        if (found && found->min.y >= top) {
            shown_before = "line " + std::to_string(i);
            break;
        }
    }
    ASSERT_FALSE(shown_before.empty());
    const float y_before = ui.find(shown_before)->min.y;

    app->append_log("one more");  // past the bound
    frame();
    ASSERT_GT(app->shown_log().tally.dropped, 0u);
    EXPECT_TRUE(app->shown_log().text.starts_with(
        "[" + std::to_string(app->shown_log().tally.dropped) + " earlier lines were dropped]\n"));
    EXPECT_EQ(selected_text(app->shown_log().text, view.log_view.lines, view.log_view.selection),
              "line");
    settle();
    ASSERT_TRUE(ui.shows(shown_before)) << "the view stays on its lines";
    EXPECT_FLOAT_EQ(ui.find(shown_before)->min.y, y_before);
    EXPECT_FALSE(ui.shows("one more"));

    // The first line says what went.
    ImGui::SetScrollY(log_window(), 0.0f);
    settle();
    EXPECT_TRUE(ui.shows(
        std::to_string(app->shown_log().tally.dropped) + " earlier lines were dropped", false));
    ui.clipboard.reset();
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "line");
}

// A line of 3 MiB shows its first MiB and a note of the rest; only what is in view is drawn,
// a click far along it lands on the right character, and a copy takes the whole line.
TEST_F(MainWindow, VeryLongLineIsDrawnWhereVisibleAndCopiedWhole) {
    std::string line;
    line.reserve(3u << 20);
    for (int i = 0; line.size() < (600u << 10); ++i)
        line += "word" + std::to_string(i % 10) + " ";
    const std::size_t middle = line.size();
    line += "MIDDLE ";
    while (line.size() < (3u << 20))
        line += "tail ";
    app->append_log("short");
    app->append_log(line);
    settle();
    ImDrawData* data = ImGui::GetDrawData();
    EXPECT_LT(data->TotalVtxCount, 40000) << "not a vertex per character of the line";

    // Scrolled to MIDDLE: a double click there selects it.
    // Summed in double: a float sum of fractional advances drifts over 600,000 characters.
    double middle_x = 0.0;
    for (std::size_t i = 0; i < middle; ++i)
        middle_x +=
            static_cast<double>(ImGui::GetFont()->GetCharAdvance(static_cast<ImWchar>(line[i]))) *
            static_cast<double>(ImGui::GetFontSize() / ImGui::GetFont()->FontSize);
    ImGui::SetScrollX(log_window(), static_cast<float>(middle_x) - 100.0f);
    settle();
    ASSERT_TRUE(ui.shows("MIDDLE", false));
    click(on_line("MIDDLE", 3));
    click(on_line("MIDDLE", 3));
    ui.clipboard.reset();
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "MIDDLE");

    // At the end of what is shown, the note of what is not.
    ImGui::SetScrollX(log_window(), log_window()->ScrollMax.x);
    settle();
    const std::string not_shown =
        std::to_string(line.size() - kShownLineBytes).insert(1, ",").insert(5, ",");
    EXPECT_TRUE(ui.shows(not_shown + " more bytes not shown; Copy takes the whole line", false));
    EXPECT_FALSE(ui.shows("MIDDLE", false));

    press_key(ImGuiKey_A, true);
    copy_shortcut();
    ASSERT_TRUE(ui.clipboard.has_value());
    EXPECT_TRUE(*ui.clipboard == "short\n" + line);
}

// The text drawn at the height of the row whose title is row_title, e.g. one of its buttons.
ImVec2 in_row(const test::HeadlessUi& ui, std::string_view text, std::string_view row_title) {
    const auto title = ui.find(row_title);
    if (!title) {
        ADD_FAILURE() << "no row " << row_title;
        return {-100, -100};
    }
    for (const test::DrawnText& found : ui.find_all(text))
        if (std::abs(found.centre().y - title->centre().y) < ImGui::GetFontSize())
            return found.centre();
    ADD_FAILURE() << "no " << text << " in the row of " << row_title;
    return {-100, -100};
}

// A row per item: its title, its state in words, its own bar and the buttons its state allows.
TEST_F(MainWindow, QueueRowsShowStatesAndTheirButtons) {
    const std::vector<std::filesystem::path>& shown_in_folder = shown_files;
    app->edit_settings().downloads_at_once = 3;
    attach_job();  // ends as done
    job_sender->send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Whole, {}, "/v/Done clip.mp4", "Done clip"}});
    job_sender->send({JobEvent::Finished{}});
    attach_job();  // ends as failed
    job_sender->send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
    job_sender->send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
    attach_job();  // runs
    job_sender->send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Video, {}, "/v/Running clip.f1.mp4", "Running clip"}});
    job_sender->send({JobEvent::Log{"the running one's line"}});
    job_sender->send({JobEvent::Progress{0.25f, {}, "1.00MiB/s", "00:03"}});
    app->edit_settings().downloads_at_once = 1;
    add("https://example.invalid/waiting");
    app->edit_settings().url.clear();
    ui.resize({900, 900});  // room for every row
    settle();

    // A state follows its bar closely: found as part of the row's line.
    EXPECT_TRUE(ui.shows("Done clip"));
    EXPECT_TRUE(ui.shows("Done: Done clip.mp4", false));
    EXPECT_TRUE(ui.shows("Running clip"));
    EXPECT_TRUE(ui.shows("Downloading video...", false));
    EXPECT_TRUE(ui.shows("https://example.invalid/waiting")) << "the URL until named";
    EXPECT_TRUE(ui.shows("Waiting", false));
    EXPECT_TRUE(ui.shows("Download failed: The page or file was not found (HTTP 404).", false));
    EXPECT_TRUE(ui.shows("25.0% · 1.00MiB/s · ETA 00:03", false));
    EXPECT_TRUE(ui.shows("the running one's line")) << "the newest running row's log";

    // Open folder on the finished row.
    click(in_row(ui, "Open folder", "Done clip"));
    // As yt-dlp named it; on Windows a path without a drive is on the output folder's.
    ASSERT_EQ(shown_in_folder.size(), 1u);
    EXPECT_TRUE(shown_in_folder[0].has_root_directory());
    EXPECT_EQ(shown_in_folder[0].relative_path(), std::filesystem::path("v") / "Done clip.mp4");
    // Retry on the failed row: it waits, since one runs and one is allowed.
    const ItemId failed_id = app->queue()[1].id;
    click(in_row(ui, "Retry", app->queue()[1].url));
    EXPECT_EQ(app->find_item(failed_id)->state, ItemState::Waiting);
    // Cancel on the running row asks its job to stop; it has no Remove until it ends.
    EXPECT_EQ(ui.find_all("Remove").size(), 3u) << "every row's but the running one's";
    click(in_row(ui, "Cancel", "Running clip"));
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(app->status_line(), "Cancelling download...");
    // Remove on the waiting row.
    const std::size_t before = app->queue().size();
    click(in_row(ui, "Remove", "https://example.invalid/waiting"));
    EXPECT_EQ(app->queue().size(), before - 1);
    // Clear finished takes the done row.
    click("Clear finished");
    EXPECT_FALSE(ui.shows("Done clip"));
}

// Picking a row shows its log and its status; a second click lets go.
TEST_F(MainWindow, PickedRowShowsItsLog) {
    attach_job();
    job_sender->send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Whole, {}, "/v/First.mp4", "First"}});
    job_sender->send({JobEvent::Log{"first's line"}});
    JobEventSender first = std::move(*job_sender);
    attach_job();
    job_sender->send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Whole, {}, "/v/Second.mp4", "Second"}});
    job_sender->send({JobEvent::Log{"second's line"}});
    settle();
    EXPECT_TRUE(ui.shows("second's line"));
    EXPECT_FALSE(ui.shows("first's line"));
    click("First");
    EXPECT_TRUE(ui.shows("first's line"));
    EXPECT_FALSE(ui.shows("second's line"));
    click("First");
    EXPECT_TRUE(ui.shows("second's line"));
}

// Closing with downloads running or waiting asks first, in the window's language.
TEST_F(MainWindow, CloseQuestion) {
    for (const Language language : {Language::English, Language::Japanese}) {
        app->edit_settings().language = language;
        app->edit_settings().downloads_at_once = 1;
        attach_job();
        add("https://example.invalid/waiting");
        app->edit_settings().url.clear();
        view.quit.asking = true;
        settle();
        const std::string question = fill_in(tr(language, "queue_quit_question"), {{"count", "2"}});
        EXPECT_TRUE(ui.shows(question)) << question;
        click(tr(language, "queue_keep_open"));
        EXPECT_FALSE(view.quit.asking);
        EXPECT_FALSE(view.quit.confirmed);
        EXPECT_FALSE(ui.shows(question));
        view.quit.asking = true;
        settle();
        click(tr(language, "queue_quit"));
        EXPECT_TRUE(view.quit.confirmed);
        view.quit = {.asking = true};
        press_key(ImGuiKey_Enter);
        EXPECT_TRUE(view.quit.confirmed) << "Enter answers Quit";
        view.quit = {.asking = true};
        press_key(ImGuiKey_Escape);
        EXPECT_FALSE(view.quit.asking || view.quit.confirmed) << "Escape keeps the window";
        EXPECT_FALSE(stop_requested()) << "the window's end stops them, not the answer";
        view.quit = {};
        end_jobs();
    }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// "Options" is closed at first and the window shows what it did before; opened, it edits the
// settings' options, which are saved like the others; it stays open when the language changes.
TEST_F(MainWindow, OptionsSectionOpensAndEdits) {
    const float status_y = where("Status:").y;
    for (const char* key : {"subtitles", "embed_metadata", "cookies", "proxy", "existing_file"})
        EXPECT_FALSE(ui.shows(tr(Language::English, key))) << key;

    click("Options");
    for (const char* key : {"subtitles", "embed_metadata", "embed_chapters", "cover", "cookies",
                            "limit_rate", "proxy", "existing_file"})
        EXPECT_TRUE(ui.shows(tr(Language::English, key))) << key;
    EXPECT_GT(where("Status:").y, status_y + 100);

    click(tr(Language::English, "embed_metadata"));
    EXPECT_FALSE(app->settings().options.embed_metadata);
    click("Skip");
    click(tr(Language::English, "existing_keep_both"));
    EXPECT_EQ(app->settings().options.existing_file, ExistingFile::KeepBoth);
    const auto config = load_config(dir / "config.json");
    EXPECT_EQ(config.options.embed_metadata, false);
    EXPECT_EQ(config.options.existing_file, ExistingFile::KeepBoth);

    app->edit_settings().language = Language::Japanese;
    settle();
    EXPECT_TRUE(ui.shows(tr(Language::Japanese, "existing_file")));
    click(tr(Language::Japanese, "options"));
    EXPECT_FALSE(ui.shows(tr(Language::Japanese, "existing_file")));
}

// Choose... beside the cookies file fills the field with the picked path, which config.json
// keeps (the path only); a cancelled picker leaves the field, and none opens while one is up.
TEST_F(MainWindow, ChooseFillsTheCookiesFileFromThePicker) {
    click("Options");
    EXPECT_FALSE(ui.shows("Choose...")) << "only for a cookies.txt file";
    app->edit_settings().options.cookies = CookieSource::File;
    settle();

    const std::string file = (dir / "cookies.txt").string();
    picked_file = file;
    click("Choose...");
    EXPECT_EQ(file_picker_title, "Select cookies.txt file");
    EXPECT_EQ(app->settings().options.cookies_file, file);
    EXPECT_EQ(saved_config().options.cookies_file, file);

    picked_file.reset();  // cancelled, or answered later by the window's picker
    click("Choose...");
    EXPECT_EQ(app->settings().options.cookies_file, file);

    file_picker_title.clear();
    view.picker_open = true;
    picked_file = "/elsewhere/cookies.txt";
    click("Choose...");
    EXPECT_EQ(file_picker_title, "") << "no second picker";
    EXPECT_EQ(app->settings().options.cookies_file, file);

    view.picker_open = false;
    app->edit_settings().language = Language::Japanese;
    settle();
    click(tr(Language::Japanese, "choose_file"));
    EXPECT_EQ(file_picker_title, tr(Language::Japanese, "select_cookies_file"));
    EXPECT_EQ(app->settings().options.cookies_file, "/elsewhere/cookies.txt");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A program folder that cannot be written is said above the status in plain words, in the
// language of the moment, and stays whatever the log shows.
TEST_F(MainWindow, SaysAFolderThatCannotBeWrittenAboveTheStatus) {
    EXPECT_FALSE(ui.shows("Move korvane to a folder you can write", false));
    test::write_file(dir / "a-file", "x");
    start({}, dir / "a-file" / "tools");  // a folder korvane cannot make files in
    settle();
    EXPECT_TRUE(ui.shows("korvane cannot write to its own folder", false));
    EXPECT_TRUE(ui.shows("Move korvane to a folder you can write", false));
    EXPECT_LT(where("korvane cannot write to its own folder", false).y, where("Status:").y);
    for (int line = 0; line < 50; ++line)
        app->append_log("a download's line");
    settle();
    EXPECT_TRUE(ui.shows("korvane cannot write to its own folder", false));
    app->edit_settings().language = Language::Japanese;
    settle();
    EXPECT_TRUE(ui.shows("書き込みできるフォルダー", false));
}

// A link found already in the folder offers "Download anyway (keep both)" on its row, in both
// languages; its bar shows no figure, and the button runs it again keeping both files.
TEST_F(MainWindow, AlreadyInTheFolderOffersToKeepBoth) {
    for (const Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Japanese");
        start();
        app->edit_settings().language = language;
        attach_job();
        job_sender->send({JobEvent::StageChanged{Stage::AlreadyDownloaded, StreamRole::Whole,
                                                 "manifest.webm", "manifest.webm", "manifest"}});
        job_sender->send({JobEvent::Progress{1.0f, {}, {}, {}}});
        job_sender->send({JobEvent::Finished{}});
        app->edit_settings().url.clear();
        settle();
        const ItemId id = app->queue().front().id;
        ASSERT_EQ(app->queue().front().state, ItemState::AlreadyThere);
        EXPECT_FALSE(ui.shows("100%", false)) << "nothing was fetched";
        const std::string keep(tr(language, "queue_keep_both"));
        ASSERT_TRUE(ui.shows(keep));
        const std::size_t started = jobs.count(JobKind::Download);
        click(in_row(ui, keep, "manifest"));
        EXPECT_EQ(jobs.count(JobKind::Download), started + 1);
        const QueueItem* item = app->find_item(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->state, ItemState::Running);
        EXPECT_EQ(item->settings->options.existing_file, ExistingFile::KeepBoth);
        EXPECT_EQ(app->settings().options.existing_file, ExistingFile::Skip);
        end_jobs();
    }
}

// Cancel and Remove never share a place: once a running row ends, where its Cancel was is
// empty, and Remove stands where it stood on the waiting rows.
TEST_F(MainWindow, NoRowButtonTakesTheplaceOfAnother) {
    app->edit_settings().downloads_at_once = 1;
    attach_job();
    job_sender->send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Whole, {}, "/v/First.mp4", "First"}});
    add("https://example.invalid/second");
    app->edit_settings().url.clear();
    settle();
    const ImVec2 cancel = in_row(ui, "Cancel", "First");
    const ImVec2 waiting_remove = in_row(ui, "Remove", "https://example.invalid/second");
    job_sender->send({JobEvent::Finished{}});
    settle();
    ASSERT_EQ(app->queue().front().state, ItemState::Done);
    const ImVec2 remove = in_row(ui, "Remove", "First");
    EXPECT_NEAR(remove.x, waiting_remove.x, 1.0f) << "Remove keeps its place in every row";
    for (const test::DrawnText& found : ui.find_all("Remove"))
        EXPECT_FALSE(found.min.x <= cancel.x && cancel.x <= found.max.x &&
                     std::abs(found.centre().y - cancel.y) < ImGui::GetFontSize())
            << "no Remove where Cancel was";
    // A click where Cancel was does nothing now.
    click(cancel);
    EXPECT_EQ(app->queue().size(), 2u);
}

// After a Remove the rows below keep their places while the pointer stays over the rows; they
// close up once it has left.
TEST_F(MainWindow, RowsStayUnderThePointerAfterARemove) {
    app->edit_settings().downloads_at_once = 1;
    attach_job();  // runs
    for (int i = 0; i < 3; ++i)
        add("https://example.invalid/w" + std::to_string(i));
    app->edit_settings().url.clear();
    settle();
    const float w2_y = where("https://example.invalid/w2").y;
    click(in_row(ui, "Remove", "https://example.invalid/w0"));
    EXPECT_EQ(app->queue().size(), 3u);
    EXPECT_FALSE(ui.shows("https://example.invalid/w0"));
    EXPECT_NEAR(where("https://example.invalid/w2").y, w2_y, 0.5f) << "still under the pointer";
    ui.move({10, 10});  // away from the rows
    settle();
    settle();
    EXPECT_LT(where("https://example.invalid/w2").y, w2_y - 10.0f) << "closed up";
}

// A link already waiting or running is not queued again, and the status says so in the
// window's language; links that are new are added beside it.
TEST_F(MainWindow, ALinkInTheQueueIsNotQueuedTwice) {
    for (const Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Japanese");
        start();
        app->edit_settings().language = language;
        app->edit_settings().downloads_at_once = 1;
        add("https://example.invalid/a");
        add("https://example.invalid/b");
        ASSERT_EQ(app->queue().size(), 2u);
        add("https://example.invalid/a");
        EXPECT_EQ(app->queue().size(), 2u);
        EXPECT_EQ(app->status_line(), fill_in(tr(language, "queue_already_queued"),
                                              {{"url", "https://example.invalid/a"}}));
        add("https://example.invalid/a https://example.invalid/b https://example.invalid/c");
        EXPECT_EQ(app->queue().size(), 3u) << "the new one only";
        EXPECT_EQ(app->status_line(),
                  fill_in(tr(language, "queue_already_queued_many"), {{"count", "2"}}));
        // One that has ended may be queued again.
        app->cancel_item(app->queue()[1].id);
        add("https://example.invalid/b");
        EXPECT_EQ(app->queue().size(), 4u);
        end_jobs();
    }
}

// Clear finished takes the done and already-there rows and leaves the log in view; Clear
// failed takes the failed and cancelled ones.
TEST_F(MainWindow, ClearFinishedAndClearFailed) {
    app->edit_settings().downloads_at_once = 3;
    attach_job();  // done
    job_sender->send(
        {JobEvent::StageChanged{Stage::Downloading, StreamRole::Whole, {}, "/v/Done.mp4", "Done"}});
    job_sender->send({JobEvent::Log{"the done one's line"}});
    job_sender->send({JobEvent::Finished{}});
    attach_job();  // already there
    job_sender->send({JobEvent::StageChanged{Stage::AlreadyDownloaded, StreamRole::Whole,
                                             "There.mp4", "There.mp4", "There"}});
    job_sender->send({JobEvent::Finished{}});
    attach_job();  // failed
    job_sender->send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
    job_sender->send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
    add("https://example.invalid/cancelled");
    app->cancel_item(app->queue().back().id);
    app->edit_settings().url.clear();
    settle();
    app->select_item(app->queue().front().id);
    settle();
    EXPECT_TRUE(ui.shows("the done one's line"));
    app->select_item(std::nullopt);
    settle();

    click("Clear finished");
    ASSERT_EQ(app->queue().size(), 2u);
    for (const QueueItem& item : app->queue())
        EXPECT_FALSE(item.finished());
    click("Clear failed");
    EXPECT_TRUE(app->queue().empty());
}

// The log in view after Clear finished is the one that was in view before.
TEST_F(MainWindow, ClearFinishedKeepsTheLogInView) {
    attach_job();
    job_sender->send(
        {JobEvent::StageChanged{Stage::Downloading, StreamRole::Whole, {}, "/v/Done.mp4", "Done"}});
    job_sender->send({JobEvent::Log{"the done one's line"}});
    job_sender->send({JobEvent::Finished{}});
    app->edit_settings().url.clear();
    settle();
    ASSERT_TRUE(ui.shows("the done one's line"));
    click("Clear finished");
    EXPECT_TRUE(app->queue().empty());
    EXPECT_TRUE(ui.shows("the done one's line"));
}

// New rows are scrolled into view; the splitter makes the rows taller or shorter.
TEST_F(MainWindow, NewRowsComeIntoViewAndTheSplitterSizesThePane) {
    app->edit_settings().downloads_at_once = 1;
    attach_job();
    for (int i = 0; i < 20; ++i)
        add("https://example.invalid/r" + std::to_string(i));
    app->edit_settings().url.clear();
    settle();
    EXPECT_TRUE(ui.shows("https://example.invalid/r19")) << "the newest row in view";
    EXPECT_FALSE(ui.shows("https://example.invalid/r0"));

    ImGuiWindow* rows = ImGui::FindWindowByID(view.queue_view.window_id);
    ASSERT_NE(rows, nullptr);
    const float before = rows->Size.y;
    const ImVec2 splitter(330, rows->Rect().Max.y + ImGui::GetStyle().ItemSpacing.y * 1.5f);
    ui.move(splitter);
    frame();
    ui.set_button(kPrimary, true);
    frame();
    ui.move({splitter.x, splitter.y - 40});  // shorter: the log gains what the rows give
    frame();
    frame();
    release();
    settle();
    EXPECT_NEAR(rows->Size.y, before - 40, 2.0f);
    EXPECT_GE(log_window()->InnerRect.GetHeight(), ImGui::GetTextLineHeight() * 3);
}

// With the options open at 660x540 the queue keeps its rows in view; the options scroll.
TEST_F(MainWindow, OpenOptionsLeaveTheQueueInView) {
    app->edit_settings().downloads_at_once = 1;
    attach_job();
    for (int i = 0; i < 3; ++i)
        add("https://example.invalid/o" + std::to_string(i));
    app->edit_settings().url.clear();
    settle();
    click("Options");
    settle();
    EXPECT_TRUE(ui.shows("https://example.invalid/o0"));
    EXPECT_TRUE(ui.shows("https://example.invalid/o1"));
    ImGuiWindow* options = ImGui::FindWindowByID(view.options_window_id);
    ASSERT_NE(options, nullptr);
    EXPECT_GT(options->ScrollMax.y, 0.0f) << "the rest scrolls";
    EXPECT_TRUE(options->ScrollbarY);
    EXPECT_NEAR(log_window()->Rect().Max.y, 540 - ImGui::GetStyle().WindowPadding.y, 1.0f);
}

// A list's row is titled with the list (as the card read it), not with the item it is at.
TEST_F(MainWindow, AListsRowIsTitledWithTheList) {
    const std::string url = "https://example.invalid/list";
    auto list = std::make_shared<ProbeResult>();
    list->is_list = true;
    list->title = "Three clips";
    list->list_count = 3;
    ASSERT_TRUE(test::show_probe_answer(*app, jobs, url, list));
    app->queue_links();
    app->edit_settings().url.clear();
    test::FakeJobs::Started* job = jobs.newest(JobKind::Download, url);
    ASSERT_NE(job, nullptr);
    ListProgress progress;
    progress.item = 1;
    progress.count = 3;
    job->events.send({JobEvent::ListChanged{progress, true}});
    job->events.send({JobEvent::StageChanged{
        Stage::Downloading, StreamRole::Whole, {}, "/v/First entry.mp4", "First entry"}});
    settle();
    EXPECT_TRUE(ui.shows("Three clips"));
    EXPECT_FALSE(ui.shows("First entry"));
    end_jobs();
}

// The cookies list shows all its choices, the cookies.txt file last, without scrolling.
TEST_F(MainWindow, TheCookiesListShowsEveryChoice) {
    app->edit_settings().options.cookies = CookieSource::Firefox;
    settle();
    click("Options");
    click("Firefox");
    EXPECT_TRUE(ui.shows("Vivaldi"));
    EXPECT_TRUE(ui.shows(tr(Language::English, "cookies_file_choice")));
    click(tr(Language::English, "cookies_file_choice"));
    EXPECT_EQ(app->settings().options.cookies, CookieSource::File);
}

// Escape closes the right-click menu, as it closes a list.
TEST_F(MainWindow, EscapeClosesTheMenu) {
    click(url_field(), kSecondary);
    ASSERT_TRUE(view.menu.open());
    press_key(ImGuiKey_Escape);
    settle();
    EXPECT_FALSE(view.menu.open());
    EXPECT_FALSE(ui.shows("Paste"));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The desktop's options close the Options section, in either language: a copied link is
// downloaded at once only while copied links are taken; each is saved like any setting.
TEST_F(MainWindow, DesktopOptionsAreCheckboxesOfTheOptions) {
    ImGui::GetIO().DisplaySize = ImVec2(660, 1100);  // the whole section in sight
    settle();
    click("Options");
    for (const char* key : {"skip_recorded", "desktop_options", "clipboard_links",
                            "clipboard_download", "notify_when_done", "keep_awake"})
        ASSERT_TRUE(ui.shows(tr(Language::English, key))) << key;
    click(tr(Language::English, "clipboard_download"));
    EXPECT_FALSE(app->settings().desktop.clipboard_download)
        << "disabled while links are not taken";
    click(tr(Language::English, "clipboard_links"));
    click(tr(Language::English, "clipboard_download"));
    click(tr(Language::English, "keep_awake"));
    click(tr(Language::English, "skip_recorded"));
    const auto config = load_config(dir / "config.json");
    EXPECT_TRUE(config.desktop.clipboard_links);
    EXPECT_TRUE(config.desktop.clipboard_download);
    EXPECT_FALSE(config.desktop.keep_awake);
    EXPECT_TRUE(config.desktop.notify_when_done);
    EXPECT_TRUE(config.options.skip_recorded);

    app->edit_settings().language = Language::Japanese;
    settle();
    for (const char* key : {"skip_recorded", "clipboard_links", "clipboard_download",
                            "notify_when_done", "keep_awake"})
        EXPECT_TRUE(ui.shows(tr(Language::Japanese, key))) << key;
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The tools in Options: asked in the background from the second frame on; a kept previous
// yt-dlp has its button, which starts the job that puts it back; the settings of the tools are
// saved in config.json.
TEST_F(MainWindow, TheToolsInOptions) {
    test::write_file(dir / tool_file_name(Tool::YtDlp), "yt-dlp 2");
    std::filesystem::create_directories(dir / "previous");
    test::write_file(dir / "previous" / tool_file_name(Tool::YtDlp), "yt-dlp 1");
    jobs.real = {JobKind::Tools};
    settle();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app->tools_overview().asking && std::chrono::steady_clock::now() < give_up) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app->tools_overview().asking);
    ASSERT_NE(app->tools_overview().find(Tool::YtDlp), nullptr);
    EXPECT_TRUE(app->tools_overview().find(Tool::YtDlp)->has_previous);

    ui.resize(ImVec2(660, 1400));  // the whole Options section in view
    click("Options");
    EXPECT_TRUE(ui.shows("Tools"));
    EXPECT_TRUE(ui.shows("Deno: not installed"));
    click("Use the previous yt-dlp");
    EXPECT_EQ(jobs.count(JobKind::Install), 1u);
    EXPECT_TRUE(app->is_installing());

    click(tr(Language::English, "check_tool_updates"));
    EXPECT_FALSE(app->settings().tools.check_updates);
    EXPECT_EQ(load_config(dir / "config.json").check_tool_updates, false);
}

}  // namespace
}  // namespace korvane
