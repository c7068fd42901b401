/*
 * Drives the whole App frame by frame without a renderer and checks what it drew, its state, its
 * config.json and what it put on the clipboard. The MainWindow fixture builds an App over a fresh
 * folder before each test and draws one frame. Input and state that a test sets take effect only
 * when a frame is drawn, and text lookups see only the last frame, so the order is change, draw,
 * look. Downloads and installs are either real runs that fail on an unreachable local address, or
 * channels whose far ends the test holds to play the worker thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "settings/config.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

constexpr int kPrimary = ImGuiMouseButton_Left;
constexpr int kSecondary = ImGuiMouseButton_Right;

// The App drawn headless, with its config.json in a test folder, a fake clipboard and a
// fake folder picker; release sources that cannot be reached keep every fetch local.
struct MainWindow : testing::Test {
    // The order of these members matters: they are destroyed from last to first, so the App goes
    // while the ImGui context in ui and the folder with its config.json still exist.
    test::TempDir dir;
    test::HeadlessUi ui;
    // Serves the App's own read_clipboard service, which the menu's Paste uses. Ctrl+V inside a
    // text field is handled by ImGui and reads ui.clipboard instead, so a test has to fill the one
    // that its way of pasting reads.
    std::optional<std::string> system_clipboard;  // what reading the clipboard finds
    std::optional<std::string> picked_folder;     // what the folder picker returns
    std::string picker_title;
    std::optional<App> app;

    void SetUp() override { start(); }

    // May be called again in a test to swap the App made by SetUp for one with stored settings.
    // The file has to be written before emplace, since the new App takes its settings from it.
    // With an empty config_json the folder is left as it is, and a config.json already there stays
    // in use.
    void start(std::string_view config_json = {}) {
        if (!config_json.empty()) test::write_file(dir / "config.json", config_json);
        AppServices services;
        services.tools.directory = dir.path();
        for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                 &services.tools.sources.ffmpeg})
            *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
        // Both services capture the fixture and read its members when they are called, so a test
        // can change the clipboard or the picked folder long after the App was built.
        services.read_clipboard = [this] { return system_clipboard; };
        services.pick_folder = [this](std::string_view title) {
            picker_title = title;
            return picked_folder;
        };
        app.emplace(std::move(services));
        // Replaces whatever folder the settings gave, so that output stays in the test's own
        // folder. The frame after it gives the first text lookup of a test something to search.
        app->output_directory = dir.path().string();
        frame();
    }

    void frame() {
        ui.frame([this] { app->update(); });
    }
    // One frame is not enough after a change: text drawn before the change took effect in that
    // frame is still the old one, as the Download caption is in the frame of its own click. The
    // second frame draws everything from the new state.
    void settle() {
        frame();
        frame();
    }
    // Move there, press, release: the button acts in the frame of the release.
    void press(ImVec2 at, int button = kPrimary) {
        // The pointer rests there for one frame with the button up, so that moving and pressing
        // reach ImGui as separate steps. The release is left to release(), which lets a test look
        // at the single frame in which a click acts.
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

    // Puts the App in the state of a running download, with this test as the job. The App gets the
    // receiving end for events and the sending end for cancel requests, and the fixture keeps the
    // other two. The URL, status and progress are left alone, and a second call replaces all four
    // ends.
    void attach_job() {
        auto [tx, rx] = make_channel<DownloadEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        job_sender.emplace(std::move(tx));
        cancel_receiver.emplace(std::move(cancel_rx));
        app->download_events.emplace(std::move(rx));
        app->cancel_sender.emplace(std::move(cancel_tx));
        app->is_downloading = true;
    }
    std::optional<DownloadEventSender> job_sender;
    std::optional<CancelReceiver> cancel_receiver;
    // The App as while the installer's thread runs, with this test as that thread.
    void attach_install() {
        auto [tx, rx] = make_channel<InstallEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        install_sender.emplace(std::move(tx));
        install_cancel_receiver.emplace(std::move(cancel_rx));
        app->install_events.emplace(std::move(rx));
        app->install_cancel_sender.emplace(std::move(cancel_tx));
        app->is_installing = true;
    }
    // Resetting this sender closes the channel, as the end of the installer's thread would.
    std::optional<InstallEventSender> install_sender;
    std::optional<CancelReceiver> install_cancel_receiver;

    // Reads the file from disk on each call, so it shows what a frame has really saved and not
    // what the App holds in memory.
    AppConfig saved_config() const { return load_config(dir / "config.json"); }

    // The id is the one kept in the App's log view, and FindWindowByID gives null for an id it
    // does not know. Callers use the result unchecked, so the log must have been drawn before.
    ImGuiWindow* log_window() const { return ImGui::FindWindowByID(app->log_view.window_id); }
    // A point on a log line's row: its start, or x points to the right of it.
    ImVec2 on_line(std::string_view line, float x = 1.0f) {
        // Finds part of a line too: on_line("two") is the spot where "two" starts within "beta
        // two". The default of 1 point stays in the left half of the first letter, so a selection
        // begins or ends before that letter. A large x, such as 400, lands past the end of a short
        // line.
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
        // A second frame with the button still down at the end point, so the selection has reached
        // it before the button is let go.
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

// Counts the matches instead of asking only whether there is one: a closed selector shows its
// language once, on the face, and an open one twice, on the face and in the list.
TEST_F(MainWindow, LanguageSelectorNamesEachLanguageInItself) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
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
    app->language = Language::Japanese;
    settle();
    click("日本語");
    // The face reads 日本語 here, so the only "English" on screen is the entry in the open list.
    click("English");
    EXPECT_EQ(app->language, Language::English);
    EXPECT_TRUE(ui.shows("Download"));
}

TEST_F(MainWindow, PickingJapaneseSwitchesEveryTextOnTheNextFrame) {
    click("English");
    click("日本語");
    EXPECT_EQ(app->language, Language::Japanese);
    EXPECT_EQ(saved_config().language, Language::Japanese);
    for (const char* text :
         {"ツールをインストール/更新", "言語:", "日本語", "URL:", "保存先フォルダー:", "参照",
          "形式:", "画質:", "ダウンロード", "状態:", "ログ出力:"})
        EXPECT_TRUE(ui.shows(text)) << text;
    EXPECT_FALSE(ui.shows("Download"));
}

TEST_F(MainWindow, WhileDownloadingTheButtonCancelsAndToolsAreDisabled) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        attach_job();
        // A marker. A run started by the click on the greyed button would put its own text in the
        // status, so finding "busy" afterwards shows that nothing began.
        app->status = "busy";
        settle();
        const char* cancel = language == Language::English ? "Cancel" : "キャンセル";
        const char* downloading =
            language == Language::English ? "Downloading..." : "ダウンロード中...";
        const char* tools =
            language == Language::English ? "Install/update tools" : "ツールをインストール/更新";
        EXPECT_TRUE(ui.shows(cancel));
        ASSERT_TRUE(ui.shows(downloading));
        EXPECT_LT(where(downloading).x, where(cancel).x) << "the label is left of the button";
        // Greyed out, and a click does nothing.
        const auto drawn = ui.find(tools);
        ASSERT_TRUE(drawn);
        // The top byte of an ImU32 colour is its alpha. Normal text has 255 there and disabled
        // text is drawn with less, so this tells the two apart without knowing the theme's
        // colours.
        EXPECT_LT(drawn->colour >> IM_COL32_A_SHIFT, 255u);
        click(tools);
        EXPECT_EQ(app->status, "busy");
        // The rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));
        // Takes the pretended job away by hand, flag and both channel ends, so that the next
        // language starts from an idle App.
        app->is_downloading = false;
        app->download_events.reset();
        app->cancel_sender.reset();
    }
}

TEST_F(MainWindow, WhileInstallingOnlyCancelActs) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        // With a URL present, a Cancel click wrongly taken as Download would start a job and set
        // is_downloading. With an empty URL it would only set the status, and the check after the
        // click could not tell.
        app->url = "http://127.0.0.1:9/clip.mp4";
        attach_install();
        install_sender->send({InstallEvent::Log{"Installing deno"}});
        install_sender->send({InstallEvent::Progress{0.3f, "Deno 12.3/41.0 MiB"}});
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
        app->status = "busy";
        click(tools);
        EXPECT_EQ(app->status, "busy");
        // The window goes on: the rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));

        click(cancel);
        EXPECT_FALSE(app->is_downloading) << "Cancel did not start a download";
        // The request has arrived at the test's end of the channel, where the installer's thread
        // would pick it up.
        EXPECT_TRUE(install_cancel_receiver->try_recv().has_value());
        EXPECT_EQ(app->status, tr(language, "install_tools_cancelling"));
        EXPECT_TRUE(ui.shows(cancel)) << "still running until the run says it has ended";

        // The worker's answer to the request: it ends with Cancelled as its error, which the App
        // has to report as a cancelled run and not as a failed one. Dropping the sender then
        // closes the channel.
        install_sender->send({InstallEvent::Finished{std::unexpected(JobError(Cancelled{}))}});
        install_sender.reset();
        settle();
        EXPECT_FALSE(app->is_installing);
        EXPECT_EQ(app->status, tr(language, "install_tools_cancelled"));
        EXPECT_TRUE(app->log.ends_with(std::string(tr(language, "install_tools_cancelled"))));
        EXPECT_TRUE(ui.shows(tr(language, "download")));
        EXPECT_TRUE(ui.shows("30.0%")) << "the bar shows the percentage again";
        EXPECT_EQ(ui.find(tools)->colour >> IM_COL32_A_SHIFT, 255u);
    }
}

// The real run from the button: the click returns at once, frames go on, and the outcome
// names the host that could not be reached.
TEST_F(MainWindow, InstallButtonRunsBesideTheWindow) {
    click("Install/update tools");
    // The expected text is 34 characters long. Only that much is compared, because the installer's
    // thread may already have added lines behind it.
    EXPECT_EQ(app->log.substr(0, 34), "Installing/updating local tools...");
    // The App takes in the thread's events while it draws, so the wait has to draw frames and not
    // just sleep. At 10 ms a round, 3000 rounds give the run at least 30 seconds before the
    // assertion below fails.
    for (int i = 0; i < 3000 && app->is_installing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_installing);
    EXPECT_TRUE(app->status.starts_with("Tool install/update failed: Could not reach 127.0.0.1: "))
        << app->status;
    // The newlines on both sides make this a whole line of the log with other lines before and
    // after it.
    EXPECT_TRUE(app->log.find("\nInstalling yt-dlp\n") != std::string::npos) << app->log;
    settle();
    EXPECT_TRUE(ui.shows("Download"));
}

TEST_F(MainWindow, CancelAsksTheJobToStop) {
    attach_job();
    settle();
    click("Cancel");
    // The App gives up its sender along with the request, while the download still counts as
    // running until the job reports its end.
    EXPECT_FALSE(app->cancel_sender.has_value());
    EXPECT_TRUE(cancel_receiver->try_recv().has_value());
    EXPECT_EQ(app->status, "Cancelling download...");
    EXPECT_TRUE(ui.shows("Cancel")) << "still running until the job says it has finished";
}

TEST_F(MainWindow, DownloadWithAnEmptyUrlOnlySetsTheStatus) {
    // Spaces alone must count as no URL.
    app->url = "   ";
    settle();
    click("Download");
    EXPECT_EQ(app->status, "Please enter a video URL.");
    EXPECT_TRUE(ui.shows("Please enter a video URL.", false));
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
    EXPECT_FALSE(app->is_downloading);
}

TEST_F(MainWindow, DownloadingLabelShowsInTheFrameOfThePress) {
    app->url = "http://127.0.0.1:9/clip.mp4";
    settle();
    // Uses press() and release() because click() also settles, which would draw past the one frame
    // this test is about.
    press(where("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
    release();  // the button acts here
    ASSERT_TRUE(app->is_downloading);
    EXPECT_TRUE(ui.shows("Download")) << "the caption was decided before the click";
    EXPECT_TRUE(ui.shows("Downloading..."));
    frame();
    EXPECT_TRUE(ui.shows("Cancel"));
    EXPECT_FALSE(ui.shows("Download"));

    // The job cannot reach its sources and ends; the window goes back to idle.
    for (int i = 0; i < 3000 && app->is_downloading; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_downloading);
    // The frame that took in the job's end may have chosen its button caption before that, so one
    // more is drawn before looking.
    frame();
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
}

TEST_F(MainWindow, StoredFormatIsShownUnchangedUntilAnEntryIsPicked) {
    // "flv" is a format the list does not offer. "a##b" is harder: ImGui hides everything from ##
    // on in a label, so a face passed to it as a plain label would read only "a".
    for (const char* stored : {"flv", "a##b"}) {
        // Builds a second App in the same test, with a config.json such as {"video_format": "flv",
        // "video_quality": "8k"}.
        start(std::string(R"({"video_format": ")") + stored + R"(", "video_quality": "8k"})");
        EXPECT_TRUE(ui.shows(stored)) << stored;
        EXPECT_TRUE(ui.shows("8k"));
        click(stored);
        for (const char* entry : {"mp4", "webm", "mkv", "avi"})
            EXPECT_TRUE(ui.shows(entry)) << entry;
        click("mkv");
        EXPECT_EQ(app->video_format, "mkv");
        EXPECT_TRUE(ui.shows("mkv"));
        EXPECT_FALSE(ui.shows(stored));
        EXPECT_EQ(saved_config().video_format, "mkv");
        EXPECT_EQ(app->video_quality, "8k") << "the quality selector is separate";
    }
}

TEST_F(MainWindow, QualitySelectorStoresTheEntryText) {
    click("best");
    for (const char* entry : {"1080p", "720p", "480p", "360p", "worst"})
        EXPECT_TRUE(ui.shows(entry)) << entry;
    click("720p");
    EXPECT_EQ(app->video_quality, "720p");
    EXPECT_EQ(app->video_format, "mp4");
}

// The format list ends with the two audio formats, which are saved as any other.
TEST_F(MainWindow, AudioFormatsFollowTheVideoContainers) {
    click("mp4");
    // mp4 is not among these because it is on screen twice while the list is open, as face and as
    // entry, and a lookup returns just the first. The order is checked from the face downwards.
    const char* entries[] = {"webm", "mkv", "avi", "mp3", "m4a"};
    float last_y = where("mp4").y;  // the face
    for (const char* entry : entries) {
        ASSERT_TRUE(ui.shows(entry)) << entry;
        EXPECT_GT(where(entry).y, last_y) << entry << " comes after the one before";
        last_y = where(entry).y;
    }
    click("m4a");
    EXPECT_EQ(app->video_format, "m4a");
    EXPECT_EQ(saved_config().video_format, "m4a");
    // m4a is now the face of the closed selector, so this click opens the list again.
    click("m4a");
    click("mp3");
    EXPECT_EQ(app->video_format, "mp3");
    EXPECT_EQ(saved_config().video_format, "mp3");
}

// For the sound alone the quality offers only best and worst, and its face shows what the
// download will use: a height stored for video counts as best, and comes back with video.
TEST_F(MainWindow, AudioQualityOffersBestAndWorst) {
    start(R"({"video_format": "mp3", "video_quality": "720p"})");
    EXPECT_EQ(app->video_format, "mp3");
    EXPECT_TRUE(ui.shows("mp3"));
    EXPECT_TRUE(ui.shows("best"));
    EXPECT_FALSE(ui.shows("720p"));
    click("best");
    EXPECT_TRUE(ui.shows("worst"));
    for (const char* height : {"1080p", "720p", "480p", "360p"})
        EXPECT_FALSE(ui.shows(height)) << height;
    EXPECT_EQ(app->video_quality, "720p") << "opening the list changes nothing";
    click("Status:");  // a click elsewhere closes the list
    EXPECT_FALSE(ui.shows("worst"));

    // Back to a video container: the stored height is there again, with every entry.
    click("mp3");
    click("mkv");
    EXPECT_TRUE(ui.shows("720p"));
    EXPECT_FALSE(ui.shows("best"));

    // The stored height is 720p at this point. Changing to m4a alone leaves it stored and shows
    // best on the face, but picking worst from the list does overwrite it.
    click("mkv");
    click("m4a");
    click("best");
    click("worst");
    EXPECT_EQ(app->video_quality, "worst");
    EXPECT_EQ(saved_config().video_quality, "worst");
    EXPECT_TRUE(ui.shows("worst"));
    EXPECT_FALSE(ui.shows("best"));
    click("worst");
    click("best");
    EXPECT_EQ(app->video_quality, "best");

    // A quality text the window does not offer also counts as best for audio.
    start(R"({"video_format": "m4a", "video_quality": "8k"})");
    EXPECT_TRUE(ui.shows("best"));
    EXPECT_FALSE(ui.shows("8k"));
}

// While a list downloads the bar names the item, in the window's language.
TEST_F(MainWindow, ProgressBarNamesTheItemOfAList) {
    attach_job();
    // The item's number reaches the App through this log line and not through the progress event,
    // so the App has to take 3 and 20 out of the text and keep them for the bar.
    job_sender->send({DownloadEvent::Log{"[download] Downloading item 3 of 20"}});
    job_sender->send({DownloadEvent::Progress{0.25f, {}, "1.00MiB/s", "00:03"}});
    settle();
    EXPECT_TRUE(ui.shows("item 3 of 20 · 25.0% · 1.00MiB/s · ETA 00:03"));
    // No event is sent between the two checks: the bar words the same stored figures anew in the
    // current language, and Japanese puts the total, 20, before the item, 3.
    click("English");
    click("日本語");
    EXPECT_TRUE(ui.shows("20 件中 3 件目 · 25.0% · 1.00MiB/s · 残り 00:03"));
}

TEST_F(MainWindow, ProgressBarShowsTheLiveFigures) {
    struct Case {
        Language language;
        DownloadEvent::Progress event;
        const char* text;
        const char* after;  // once the download has ended
    };
    // What an event leaves out disappears together with its separator: a bare 0.5 gives "50.0%",
    // and 0.999 with only an ETA gives "99.9% · ETA 00:00". The last case also shows that a nearly
    // finished download is not rounded up to 100%.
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
        app->language = c.language;
        // The fraction of the case before stays in the App after its job has ended. Without this
        // reset the bar would still show it, and the check for a blank bar would fail.
        app->progress = 0.0f;
        attach_job();
        settle();
        EXPECT_FALSE(ui.shows("%", false)) << "nothing known yet";
        job_sender->send(DownloadEvent{c.event});
        frame();
        EXPECT_TRUE(ui.shows(c.text));
        EXPECT_GT(where(c.text).y, where(tr(c.language, "status"), false).y) << "in the bar";
        // Ends the job as a failure, which leaves the bar at the last fraction. A successful end
        // moves it to 100%, as the last part of this test shows.
        job_sender->send(DownloadEvent{DownloadEvent::Finished{std::unexpected("boom")}});
        settle();
        // For a bare percentage both texts are the same, so it cannot be expected to vanish.
        if (std::string_view(c.text) != c.after) {
            EXPECT_FALSE(ui.shows(c.text)) << "the figures go with the download";
        }
        EXPECT_TRUE(ui.shows(c.after));
    }

    attach_job();
    job_sender->send(DownloadEvent{
        DownloadEvent::Progress{.fraction = 0.25f, .speed = "1.00KiB/s", .eta = "01:00"}});
    // A successful end jumps from 25% straight to 100%, and the speed and the ETA go with it.
    job_sender->send(DownloadEvent{DownloadEvent::Finished{}});
    settle();
    EXPECT_TRUE(ui.shows("100%"));
    EXPECT_FALSE(ui.shows("ETA", false));
}

TEST_F(MainWindow, BrowseSetsTheFolderUnlessThePickerIsCancelled) {
    picked_folder = "/videos/new";
    click("Browse");
    EXPECT_EQ(picker_title, "Select output folder");
    EXPECT_EQ(app->output_directory, "/videos/new");
    // An empty optional is how the picker reports that the user cancelled, and the folder chosen
    // before must then stay.
    picked_folder.reset();
    click("Browse");
    EXPECT_EQ(app->output_directory, "/videos/new");
}

// A picker that hands back a Linux name's raw bytes cannot make config.json unreadable.
TEST_F(MainWindow, PickedFolderThatIsNotUtf8LosesNoSetting) {
    // Switching to Japanese first puts a setting other than the default into config.json, so that
    // losing the file's contents later would show.
    click("English");
    click("日本語");
    settle();
    ASSERT_EQ(saved_config().language, Language::Japanese);
    // Not valid UTF-8: the byte C6 opens a two-byte character and needs a byte from 80 to BF after
    // it, but E9 follows.
    picked_folder = "/videos/\xC6\xE9t\xE9";
    click(tr(Language::Japanese, "browse"));
    settle();
    EXPECT_EQ(app->output_directory, *picked_folder);
    const AppConfig saved = saved_config();
    EXPECT_EQ(saved.language, Language::Japanese) << "the file still reads";
    // The App itself keeps the raw bytes, while the file keeps the last folder that could be
    // written.
    EXPECT_EQ(saved.output_directory, dir.path().string());
    // Log lines are joined by newlines, so none at all means a single line: the warning came once,
    // although several frames have been drawn since the pick.
    EXPECT_EQ(std::count(app->log.begin(), app->log.end(), '\n'), 0) << app->log;
    EXPECT_NE(app->log.find("not valid UTF-8"), std::string::npos) << app->log;
}

TEST_F(MainWindow, TypingIntoTheUrlFieldSavesAtOnce) {
    click("https://...");
    // Queues the characters for the next frame. That one frame must both change the URL and save
    // it.
    ui.type("https://example.org/v");
    frame();
    EXPECT_EQ(app->url, "https://example.org/v");
    EXPECT_EQ(saved_config().last_url, "https://example.org/v");
}

TEST_F(MainWindow, SecondaryClickOpensTheMenuAtThePointer) {
    click("https://...", kPrimary);
    EXPECT_FALSE(app->context_menu_open());

    app->url = "";
    settle();
    const ImVec2 pointer = where("https://...");
    click(pointer, kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, App::MenuTarget::Url);
    EXPECT_NEAR(app->context_menu_pos->x, pointer.x, 1.0f);
    EXPECT_NEAR(app->context_menu_pos->y, pointer.y, 1.0f);
    for (const char* entry : {"Copy", "Cut", "Paste"})
        EXPECT_TRUE(ui.shows(entry)) << entry;
    ASSERT_TRUE(app->context_menu_rect.has_value());
    EXPECT_GT(where("Copy").y, pointer.y) << "below the pointer, the field's label uncovered";
}

TEST_F(MainWindow, MenuNearTheWindowsEdgeOpensTowardsTheInside) {
    struct Case {
        ImVec2 size;
        bool on_log;  // else on the URL field
    };
    app->url = "u";
    app->append_log("a log line");
    for (const Case& c :
         {Case{{660, 540}, false}, Case{{480, 380}, false}, Case{{660, 540}, true}}) {
        SCOPED_TRACE(c.on_log);
        ui.resize(c.size);
        settle();
        // 12 points from the right edge, and for the log also from the bottom: (648, 528) in a 660
        // x 540 window. The menu does not fit into that space, so it has to open the other way.
        const ImVec2 pointer(c.size.x - 12, c.on_log ? c.size.y - 12 : where("u").y);
        click(pointer, kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        EXPECT_EQ(app->context_menu_target, c.on_log ? App::MenuTarget::Log : App::MenuTarget::Url);
        settle();
        const Rect menu = *app->context_menu_rect;
        EXPECT_LE(menu.max_x, c.size.x);
        EXPECT_LE(menu.max_y, c.size.y);
        // Tells opening leftwards from merely being pushed inside: a pushed menu would end near
        // the window's edge at 660, while this one ends exactly at the pointer's 648.
        EXPECT_FLOAT_EQ(menu.max_x, pointer.x) << "opened leftwards from the pointer";
        if (c.on_log) {
            EXPECT_FLOAT_EQ(menu.max_y, pointer.y) << "and upwards";
        }
        click(ImVec2(10, 10));
        ASSERT_FALSE(app->context_menu_open());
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
    // Copy and Cut on an empty field expect none and not an empty string, because they must leave
    // the clipboard untouched. Paste takes the text as it is, with its line break and its trailing
    // space. With nothing readable on the clipboard, it keeps the old text.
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
        std::string& field = url ? app->url : app->output_directory;
        // Something else in the field first, so the menu opens on a known text.
        field = "x";
        ui.clipboard.reset();
        system_clipboard = c.system_clipboard;
        settle();
        const ImVec2 at = url ? where("x") : ImVec2(where("Browse").x - 60, where("Browse").y);
        click(at, kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        ASSERT_EQ(app->context_menu_target,
                  url ? App::MenuTarget::Url : App::MenuTarget::OutputFolder);
        // The text changes while the menu is open, so the entry has to act on what the field holds
        // when it is clicked and not on the "x" it was opened over.
        field = c.field;
        settle();
        click(c.entry);
        EXPECT_EQ(field, c.field_after);
        EXPECT_EQ(ui.clipboard, c.clipboard_after);
        EXPECT_FALSE(app->context_menu_open());
        EXPECT_EQ(app->context_menu_target,
                  url ? App::MenuTarget::Url : App::MenuTarget::OutputFolder)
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
    // The Japanese cases catch a mix-up of bytes and characters: 日本語 and the space are 4
    // characters but 10 bytes in UTF-8, so "abc" starts at byte 10. An offset counted in
    // characters would cut into the Japanese text.
    const Case cases[] = {
        {"abc def", "def", "Copy", "abc def", "def"},
        {"abc def", "abc", "Cut", " def", "abc"},
        {"abc def", "def", "Paste", "abc xyz", std::nullopt},
        {"日本語 abc", "abc", "Copy", "日本語 abc", "abc"},  // bytes, not characters
        {"日本語 abc", "abc", "Cut", "日本語 ", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.word + " " + c.entry);
        app->url = c.field;
        ui.clipboard.reset();
        system_clipboard = "xyz";
        settle();
        const ImVec2 word = where(c.word, false);
        // Each click() takes five frames, so the two presses are 5/60 s apart, about 0.08 s, and
        // at the same point. That is well within ImGui's default double-click time of 0.3 s. The
        // secondary click that follows must not drop the selection.
        click(word);
        click(word);  // a double click selects the word
        click(word, kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        click(c.entry);
        EXPECT_EQ(app->url, c.field_after);
        EXPECT_EQ(ui.clipboard, c.clipboard_after);
        // ImGui edits a copy of the text while a field is active, so the URL set for the next case
        // is sure to be taken up only once the field has lost the focus.
        click(ImVec2(300, 10));  // leaves the field
    }
}

TEST_F(MainWindow, QuotesAroundAWholeFolderOrUrlAreTakenOff) {
    // Pasted through the menu.
    system_clipboard = R"("C:\Users\me\Videos")";
    click(folder_field(), kSecondary);
    click("Paste");
    EXPECT_EQ(app->output_directory, R"(C:\Users\me\Videos)");

    // Pasted with Ctrl+V and typed.
    struct Case {
        bool url;
        const char* clipboard;
        const char* typed;
        std::string after;
    };
    // Quotes come off only as one pair around the whole text. The text "a" "b" also starts and
    // ends with a quote, but those belong to two pairs, so it stays. A lone opening quote, as in
    // "/v, stays too.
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
        // Checked while the field is active and again after it is left, since the copy that ImGui
        // edits could still bring the quotes back in between.
        EXPECT_EQ(c.url ? app->url : app->output_directory, c.after);
        click(ImVec2(300, 10));
        EXPECT_EQ(c.url ? app->url : app->output_directory, c.after) << "after leaving the field";
    }
    EXPECT_EQ(saved_config().output_directory, R"("/v)");
}

TEST_F(MainWindow, EnterInTheUrlFieldStartsTheDownload) {
    click("https://...");
    press_key(ImGuiKey_Enter);
    EXPECT_EQ(app->status, "Please enter a video URL.") << "as Download would";
    EXPECT_FALSE(app->is_downloading);

    // While a download runs the button cancels; Enter does not.
    attach_job();
    app->url = "http://127.0.0.1:9/clip.mp4";
    settle();
    click("http://127.0.0.1:9/clip.mp4");
    press_key(ImGuiKey_Enter);
    // An Enter treated like the button would have cancelled: the flag, the unused sender and the
    // empty channel together show that no request went out.
    EXPECT_TRUE(app->is_downloading);
    EXPECT_TRUE(app->cancel_sender.has_value());
    EXPECT_FALSE(cancel_receiver->try_recv().has_value());
    app->is_downloading = false;
    app->download_events.reset();
    app->cancel_sender.reset();
    settle();

    // A click to the right of the text puts the cursor at its end, so the typed part is appended
    // and gives clip.mp4?v=1. A click on the text itself would insert it in the middle.
    click(ImVec2(640, where("URL:").y));  // past the end of the text
    ui.type("?v=1");
    press_key(ImGuiKey_Enter);
    EXPECT_TRUE(app->is_downloading);
    EXPECT_EQ(saved_config().last_url, "http://127.0.0.1:9/clip.mp4?v=1");
    // The job cannot reach its sources and ends.
    for (int i = 0; i < 3000 && app->is_downloading; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    EXPECT_FALSE(app->is_downloading);
}

TEST_F(MainWindow, ClickOutsideClosesTheMenu) {
    for (int button : {kPrimary, kSecondary}) {
        click("https://...", kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        // This point is on the log, which has a menu of its own. The secondary click must
        // therefore only close the open menu and not open that one in its place.
        click(ImVec2(300, 520), button);
        EXPECT_FALSE(app->context_menu_open()) << button;
        EXPECT_FALSE(app->context_menu_rect.has_value());
    }
}

TEST_F(MainWindow, SecondaryClickOnTheOtherFieldWhileOpenClosesInsteadOfMoving) {
    click("https://...", kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    const ImVec2 folder(where("Browse").x - 60, where("Browse").y);
    // This click closes the URL's menu and opens none, yet it already moves the target to the
    // folder field. Only the next one opens a menu there.
    click(folder, kSecondary);
    EXPECT_FALSE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, App::MenuTarget::OutputFolder);
    click(folder, kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, App::MenuTarget::OutputFolder);
    EXPECT_FLOAT_EQ(app->context_menu_pos->y, folder.y);
}

// Using an entry closes the menu by itself, so the next secondary click has nothing left to close
// and must open a menu at once.
TEST_F(MainWindow, MenuOpensOnTheOtherFieldRightAfterAnEntryWasUsed) {
    app->url = "abc";
    settle();
    click("abc", kSecondary);
    click("Copy");
    ASSERT_FALSE(app->context_menu_open());
    EXPECT_FALSE(app->context_menu_rect.has_value());
    click(ImVec2(where("Browse").x - 60, where("Browse").y), kSecondary);
    EXPECT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, App::MenuTarget::OutputFolder);
}

TEST_F(MainWindow, CutOfTheUrlSavesLastUrlAbsent) {
    app->url = "https://example.org/v";
    settle();
    ASSERT_EQ(saved_config().last_url, "https://example.org/v");
    click("https://example.org/v", kSecondary);
    // Stops at the very frame in which Cut acts, so an absent last_url shows that this same frame
    // saved it. click() would draw two more and hide a late save.
    press(where("Cut"));
    release();
    EXPECT_EQ(app->url, "");
    EXPECT_FALSE(saved_config().last_url.has_value()) << "saved at the end of that frame";
    EXPECT_EQ(ui.clipboard, "https://example.org/v");
}

TEST_F(MainWindow, MenuEntriesInJapanese) {
    app->language = Language::Japanese;
    settle();
    // The hint is the same in both languages, so it finds the empty field here too.
    click("https://...", kSecondary);
    for (const char* entry : {"コピー", "切り取り", "貼り付け"})
        EXPECT_TRUE(ui.shows(entry));
}

TEST_F(MainWindow, LogViewDrawsOnlyVisibleRowsAndSticksToTheEnd) {
    for (int i = 0; i < 1000; ++i)
        app->append_log("line " + std::to_string(i));
    frame();
    EXPECT_FALSE(app->log_changed);
    EXPECT_TRUE(ui.shows("line 999"));
    EXPECT_FALSE(ui.shows("line 0"));
    int drawn = 0;
    for (int i = 0; i < 1000; ++i)
        drawn += ui.shows("line " + std::to_string(i)) ? 1 : 0;
    // The number of whole rows that fit. Up to two more may be drawn, for rows cut off at the top
    // and the bottom.
    const float rows = log_window()->InnerRect.GetHeight() / ImGui::GetTextLineHeight();
    EXPECT_GE(drawn, static_cast<int>(rows));
    EXPECT_LE(drawn, static_cast<int>(rows) + 2);

    app->append_log("line 1000");
    frame();
    EXPECT_TRUE(ui.shows("line 1000"));

    // Display only: clicking and typing into it change nothing.
    const std::string before = app->log;
    click("line 1000");
    ui.type("zz");
    settle();
    EXPECT_EQ(app->log, before);

    // A fresh log starts over.
    app->log.clear();
    // The log is emptied and filled again between two frames, so the view never sees it empty and
    // still has to drop the rows of the old text.
    app->append_log("fresh");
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
    // The end point is 1 point into "two", nearer to the left edge of its first letter than to the
    // right one, so the selection stops after the space: "alpha one\nbeta ".
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "alpha one\nbeta ");
    drag(on_line("two"), on_line("alpha one"));
    ui.clipboard.reset();
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "alpha one\nbeta ");

    // A click puts the start; Shift+click extends to past the end of the last line.
    click(on_line("beta two"));
    // Modifiers stay set until they are changed, so Shift is held through all the frames of the
    // click and has to be let go by hand.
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
    EXPECT_EQ(ui.clipboard, app->log);

    // A plain click leaves nothing selected, and Ctrl+C then copies nothing.
    click(on_line("alpha one"));
    // Emptied first, so that text left from the copy before cannot pass for a new one.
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
    // The field has the focus, so both shortcuts belong to it. If the log answered as well, the
    // clipboard would hold "log text" instead.
    copy_shortcut();
    EXPECT_EQ(ui.clipboard, "typed");
    // Read from the App's state, because copying it with the keyboard would first mean a click
    // into the log, which changes the selection.
    EXPECT_EQ(selected_text(app->log, app->log_view.lines, app->log_view.selection), "log text")
        << "the log's selection is its own";
}

TEST_F(MainWindow, LogMenuCopiesTheSelectionOrEverything) {
    for (const char* line : {"first line", "second line"})
        app->append_log(line);
    settle();

    click(on_line("second line"), kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, App::MenuTarget::Log);
    EXPECT_TRUE(ui.shows("Copy all"));
    // Nothing selected: Copy is greyed and does nothing.
    const auto copy = ui.find("Copy");
    ASSERT_TRUE(copy);
    EXPECT_LT(copy->colour >> IM_COL32_A_SHIFT, 255u);
    // A click on the greyed entry also leaves the menu open, and the click on "Copy all" below
    // depends on that.
    click("Copy");
    EXPECT_FALSE(ui.clipboard.has_value());
    click("Copy all");
    EXPECT_EQ(ui.clipboard, "first line\nsecond line");
    EXPECT_FALSE(app->context_menu_open());

    click(on_line("second", 2));
    click(on_line("second", 2));  // selects "second"
    click(on_line("second", 2), kSecondary);
    click("Copy");
    EXPECT_EQ(ui.clipboard, "second");
    EXPECT_FALSE(app->context_menu_open());
    EXPECT_EQ(selected_text(app->log, app->log_view.lines, app->log_view.selection), "second")
        << "the selection stays";

    app->language = Language::Japanese;
    settle();
    click(on_line("first line"), kSecondary);
    EXPECT_TRUE(ui.shows("コピー"));
    EXPECT_TRUE(ui.shows("すべてコピー"));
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
    ASSERT_TRUE(app->log_view.follow_end);

    // A turn of the wheel in the frame that new lines arrive holds the view there.
    ui.move(on_line("line 95"));
    // The wheel acts on the window under the pointer, which is why the pointer was put on a log
    // line first.
    ui.wheel(1.0f);
    app->append_log("line 100");
    frame();
    EXPECT_FALSE(app->log_view.follow_end);
    EXPECT_FALSE(ui.shows("line 100"));
    // Taken after the wheel has acted. The 19 lines that follow, 101 to 119, must leave this
    // offset exactly as it is.
    const float top = log_window()->Scroll.y;
    for (int i = 101; i < 120; ++i) {
        app->append_log("line " + std::to_string(i));
        frame();
    }
    EXPECT_EQ(log_window()->Scroll.y, top) << "the view stays where the user put it";
    EXPECT_FALSE(ui.shows("line 119"));

    // Back at the end, it follows again.
    for (int i = 0; i < 30 && !app->log_view.follow_end; ++i) {
        ui.wheel(-1.0f);
        frame();
    }
    EXPECT_TRUE(app->log_view.follow_end);
    app->append_log("line 120");
    frame();
    EXPECT_TRUE(ui.shows("line 120"));

    // A new download's log starts at its end again.
    ui.wheel(3.0f);
    frame();
    ASSERT_FALSE(app->log_view.follow_end);
    // Following is off at this point and no frame is drawn while the log is empty, so the view has
    // to notice the fresh text by itself and go to its end.
    app->log.clear();
    for (int i = 0; i < 100; ++i)
        app->append_log("next " + std::to_string(i));
    frame();
    EXPECT_TRUE(ui.shows("next 99"));
}

TEST_F(MainWindow, LayoutFollowsTheWindowSize) {
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Size {
        float w, h;
    };
    // 400 x 300 is the smallest: every control still fits there.
    for (const Size size : {Size{400, 300}, Size{480, 380}, Size{660, 540}, Size{1200, 850}}) {
        for (const Language language : {Language::English, Language::Japanese}) {
            for (const bool downloading : {false, true}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                             (language == Language::English ? "en" : "ja") +
                             (downloading ? " downloading" : ""));
                ui.resize({size.w, size.h});
                app->language = language;
                // An empty URL lets the hint be drawn, which is one of the texts looked for below.
                app->url = "";
                app->output_directory = "/v";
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
                    "best",
                    t("status"),
                    t("log_output"),
                    t(language == Language::English ? "english" : "japanese"),
                    t(downloading ? "cancel" : "download")};
                if (downloading) texts.push_back(t("downloading"));
                for (const std::string& text : texts) {
                    const auto found = ui.find(text);
                    ASSERT_TRUE(found) << text;
                    EXPECT_GE(found->min.x, style.WindowPadding.x - 1.0f) << text;
                    EXPECT_LE(found->max.x, size.w - style.WindowPadding.x) << text;
                    EXPECT_LE(found->max.y, size.h - style.WindowPadding.y) << text;
                }
                // Nothing in the action row runs into its neighbour.
                const auto quality = ui.find("best");
                const auto action = ui.find(t(downloading ? "cancel" : "download"));
                // The selector's arrow is a square as wide as a frame is high, and it comes after
                // the text, so the control reaches at least this far to the right.
                const float quality_right = quality->max.x + ImGui::GetFrameHeight();
                if (downloading)
                    EXPECT_LT(quality_right, ui.find(t("downloading"))->min.x);
                else
                    EXPECT_LT(quality_right, action->min.x);
                // Browse and the action button end at the right edge, the log at the bottom.
                const float right = size.w - style.WindowPadding.x;
                // The caption's right end plus the frame padding is the button's right edge, since
                // only the caption can be found in the draw data.
                EXPECT_NEAR(ui.find(t("browse"))->max.x + style.FramePadding.x, right, 2.0f);
                EXPECT_NEAR(action->max.x + style.FramePadding.x, right, 2.0f);
                EXPECT_NEAR(log_window()->Rect().Max.y, size.h - style.WindowPadding.y, 1.0f);
                EXPECT_NEAR(log_window()->Rect().Max.x, right, 1.0f);
                if (downloading) {
                    app->is_downloading = false;
                    app->download_events.reset();
                    app->cancel_sender.reset();
                }
            }
        }
        // The two fields reach the right edge: a click near it lands in them.
        app->language = Language::English;
        settle();
        click(ImVec2(size.w - 16, where("URL:").y));
        ui.type("u");
        frame();
        EXPECT_EQ(app->url, "u");
        const auto browse = ui.find("Browse");
        // From the caption back to the field: less the frame padding is the button's left edge,
        // less the item spacing is the field's right edge, and 6 points more is inside the field.
        // That is past the short "/v", so "w" lands behind it and gives "/vw".
        click(ImVec2(browse->min.x - style.FramePadding.x - style.ItemSpacing.x - 6,
                     browse->centre().y));
        ui.type("w");
        frame();
        EXPECT_EQ(app->output_directory, "/vw");
        // Takes the focus from the folder field, so that the texts set for the next size are not
        // held back by a field still being edited.
        click(ImVec2(10, 10));
    }
}

TEST_F(MainWindow, AtTheFirstSizeTheWindowLooksAsItDid) {
    // Rows where they always were; the folder field about as wide as its old 470 points.
    EXPECT_NEAR(where("URL:").y, 51, 2);
    EXPECT_NEAR(where("Browse").y, 83, 2);
    EXPECT_NEAR(where("Download").y, 115, 2);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The field itself has no text to find, so its edges come from its neighbours: the label's
    // right end plus the spacing, and the left edge of Browse less the spacing. The allowed width
    // is 420 to 520 points.
    const float field_left = ui.find("Output folder:")->max.x + style.ItemSpacing.x;
    const float field_right = ui.find("Browse")->min.x - style.FramePadding.x - style.ItemSpacing.x;
    EXPECT_NEAR(field_right - field_left, 470, 50);
    const float rows = log_window()->InnerRect.GetHeight() / ImGui::GetTextLineHeight();
    EXPECT_GE(rows, 16);
}

}  // namespace
}  // namespace korvane
