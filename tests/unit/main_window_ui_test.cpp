/*
 * Drives the whole window through ImGui without a display, clicking at places found by the text
 * drawn there and checking the screen, the App's fields and the saved config.json. The fixture
 * starts an App before a test body runs. Input takes effect only when a frame runs App::update, so
 * a test changes something, draws one or more frames and then looks. Background work is either
 * faked, with the test holding the far ends of the App's channels, or really started against
 * addresses that cannot be reached, with frames drawn until the App reports the end.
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
    // Members are destroyed in reverse order, so the App goes before the UI, the test folder and
    // the fields its callbacks read. Keep app below them.
    test::TempDir dir;
    test::HeadlessUi ui;
    std::optional<std::string> system_clipboard;  // what reading the clipboard finds
    std::optional<std::string> picked_folder;     // what the folder picker returns
    std::string picker_title;
    std::optional<App> app;

    void SetUp() override { start(); }

    // Starts the App, or replaces the running one when a test calls it again. The config file is
    // written first because the App takes its stored settings from it as it starts; an empty
    // argument leaves the folder as it is. The closing frame puts the window on screen, so that
    // text can be searched for at once.
    void start(std::string_view config_json = {}) {
        if (!config_json.empty()) test::write_file(dir / "config.json", config_json);
        AppServices services;
        services.tools.directory = dir.path();
        for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                 &services.tools.sources.ffmpeg})
            *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
        // The callbacks look at the fixture's fields when they are called, so a test can change
        // what the clipboard or the picker returns after the App has started.
        services.read_clipboard = [this] { return system_clipboard; };
        services.pick_folder = [this](std::string_view title) {
            picker_title = title;
            return picked_folder;
        };
        app.emplace(std::move(services));
        app->output_directory = dir.path().string();
        frame();
    }

    void frame() {
        ui.frame([this] { app->update(); });
    }
    // Two frames, because a change made while one frame is being drawn may show only in the next,
    // as with a button caption that was chosen before the click was handled.
    void settle() {
        frame();
        frame();
    }
    // Move there, press, release: the button acts in the frame of the release.
    void press(ImVec2 at, int button = kPrimary) {
        // The move gets a frame of its own, so that ImGui already has the widget under the pointer
        // when the button goes down.
        ui.move(at);
        frame();
        ui.set_button(button, true);
        frame();
    }
    void release(int button = kPrimary) {
        ui.set_button(button, false);
        frame();
    }
    // A full click takes five frames: move, press, release and two to settle. Tests that need the
    // state right after the release call press() and release() themselves.
    void click(ImVec2 at, int button = kPrimary) {
        press(at, button);
        release(button);
        settle();
    }
    // The position comes from the frame drawn last, so the text must already be on screen; after
    // setting a field directly, draw a frame first.
    void click(std::string_view text, int button = kPrimary) { click(where(text), button); }

    // A text that is not found marks the test as failed but does not end it, since a fatal
    // assertion cannot be used in a function that returns a value. The point returned lies outside
    // the window, so a click that follows hits no widget.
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
        // The text is drawn inside the frame, moved in by the padding: text at (100, 50) with a
        // padding of (4, 3) means a corner at (96, 47).
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        return {found->origin.x - padding.x, found->origin.y - padding.y};
    }

    // Puts the App in the state of a running download, with the test as the job. Events run from
    // job_sender to the App and cancel requests run back to cancel_receiver. No thread exists, so
    // the download lasts until the test ends it.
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
        // The flag is set by hand because no click started this run; without it the window would
        // still look idle.
        app->is_installing = true;
    }
    std::optional<InstallEventSender> install_sender;
    std::optional<CancelReceiver> install_cancel_receiver;

    // Reads the file from disk again, so a check on it proves that a setting was written and not
    // merely changed in memory.
    AppConfig saved_config() const { return load_config(dir / "config.json"); }
};

TEST_F(MainWindow, ShowsEveryItemInEnglish) {
    for (const char* text : {"Install/update tools", "Language:", "English", "URL:", "https://...",
                             "Output folder:", "Browse", "Format:", "mp4", "Quality:", "best",
                             "Download", "Status:", "0%", "Log output:"})
        EXPECT_TRUE(ui.shows(text)) << text;
    // The search matches whole texts by default, so the "Download" found above is not part of a
    // longer caption.
    EXPECT_FALSE(ui.shows("Downloading..."));
    EXPECT_FALSE(ui.shows("Cancel"));

    // Top to bottom in the order of the rows.
    float last_y = -1;
    for (const char* text :
         {"Language:", "URL:", "Output folder:", "Format:", "Status:", "0%", "Log output:"}) {
        const float y = where(text).y;
        EXPECT_GT(y, last_y) << text;
        last_y = y;
    }
    // The language row and the action button sit at the right edge.
    EXPECT_LT(where("Install/update tools").x, where("Language:").x);
    EXPECT_LT(where("Language:").x, where("English").x);
    EXPECT_GT(where("English").x, 550);
    EXPECT_GT(where("Download").x, 550);
}

TEST_F(MainWindow, LanguageSelectorNamesEachLanguageInItself) {
    struct Case {
        Language language;
        const char* face;
        const char* english_entry;
        const char* japanese_entry;
    };
    // The closed selector shows a language's own name, while the list is in the current language.
    // In English, "English" is therefore found twice with the list open, as face and entry, and
    // "Japanese" once; in Japanese, "日本語" is found twice and "英語" once.
    for (const Case& c : {Case{Language::English, "English", "English", "Japanese"},
                          Case{Language::Japanese, "日本語", "英語", "日本語"}}) {
        app->language = c.language;
        settle();
        EXPECT_EQ(ui.find_all(c.face).size(), 1u);
        click(c.face);
        // The open popup lists both, the face stays.
        EXPECT_EQ(ui.find_all(c.english_entry).size(), c.language == Language::English ? 2u : 1u);
        EXPECT_EQ(ui.find_all(c.japanese_entry).size(), c.language == Language::Japanese ? 2u : 1u);
        click(ImVec2(300, 500));  // closes the popup
        EXPECT_FALSE(ui.shows(c.language == Language::English ? "Japanese" : "英語"));
    }
}

TEST_F(MainWindow, PickingJapaneseSwitchesEveryTextOnTheNextFrame) {
    click("English");
    click("Japanese");
    EXPECT_EQ(app->language, Language::Japanese);
    // The choice is already on disk when the click has settled; no separate save is needed.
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
        // A marker text: had the click on the disabled button below started an installation, the
        // status would no longer read "busy".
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
        // The shift leaves the alpha byte of the packed colour. 255 is opaque, so a smaller value
        // means the text is drawn dimmed.
        EXPECT_LT(drawn->colour >> IM_COL32_A_SHIFT, 255u);
        click(tools);
        EXPECT_EQ(app->status, "busy");
        // The rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));
        // No event has ended this job, so the App is put back to idle by hand before the second
        // language attaches a new one.
        app->is_downloading = false;
        app->download_events.reset();
        app->cancel_sender.reset();
    }
}

TEST_F(MainWindow, WhileInstallingOnlyCancelActs) {
    for (Language language : {Language::English, Language::Japanese}) {
        app->language = language;
        // With a usable URL in the field, a Cancel button that acted as Download would really
        // start one, and the check on is_downloading below would catch it. An empty field would
        // hide that.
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
        // Set only now, after the queued events have been handled, so that they cannot overwrite
        // the marker.
        app->status = "busy";
        click(tools);
        EXPECT_EQ(app->status, "busy");
        // The window goes on: the rest stays usable.
        click(tr(language, "browse"));
        EXPECT_EQ(picker_title, tr(language, "select_output_folder"));

        click(cancel);
        EXPECT_FALSE(app->is_downloading) << "Cancel did not start a download";
        EXPECT_TRUE(install_cancel_receiver->try_recv().has_value());
        EXPECT_EQ(app->status, tr(language, "install_tools_cancelling"));
        EXPECT_TRUE(ui.shows(cancel)) << "still running until the run says it has ended";

        // The run reports its cancellation as an error result, yet the status must read as
        // cancelled and not as failed. The sender is dropped afterwards, as happens when the real
        // thread ends.
        install_sender->send({InstallEvent::Finished{std::unexpected(std::string("Cancelled"))}});
        install_sender.reset();
        settle();
        EXPECT_FALSE(app->is_installing);
        EXPECT_EQ(app->status, tr(language, "install_tools_cancelled"));
        EXPECT_TRUE(app->log.ends_with(std::string(tr(language, "install_tools_cancelled"))));
        EXPECT_TRUE(ui.shows(tr(language, "download")));
        // The progress value of 0.3 from the earlier event is still there; only the text that
        // covered it is gone.
        EXPECT_TRUE(ui.shows("30%")) << "the bar shows the percentage again";
        EXPECT_EQ(ui.find(tools)->colour >> IM_COL32_A_SHIFT, 255u);
    }
}

// The real run from the button: the click returns at once, frames go on, and the outcome
// names the host that could not be reached.
TEST_F(MainWindow, InstallButtonRunsBesideTheWindow) {
    click("Install/update tools");
    // The opening line is 34 characters long. Only the start is compared, because the running
    // installer may already have added more lines.
    EXPECT_EQ(app->log.substr(0, 34), "Installing/updating local tools...");
    // Waits up to 3000 times 10 ms, about 30 s. The frame inside the loop is essential: the App
    // takes in the thread's events during update(), so sleeping alone would never see the end.
    for (int i = 0; i < 3000 && app->is_installing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_installing);
    // The text is checked up to the colon; the reason after it depends on how the connection fails
    // on the machine.
    EXPECT_TRUE(app->status.starts_with("Tool install/update failed: Could not reach 127.0.0.1: "))
        << app->status;
    EXPECT_TRUE(app->log.find("\nInstalling yt-dlp\n") != std::string::npos) << app->log;
    settle();
    EXPECT_TRUE(ui.shows("Download"));
}

TEST_F(MainWindow, CancelAsksTheJobToStop) {
    attach_job();
    settle();
    click("Cancel");
    // The sender is given up along with the request, so a second click has nothing left to send
    // on. The request itself still arrives at the job's end of the channel.
    EXPECT_FALSE(app->cancel_sender.has_value());
    EXPECT_TRUE(cancel_receiver->try_recv().has_value());
    EXPECT_EQ(app->status, "Cancelling download...");
    EXPECT_TRUE(ui.shows("Cancel")) << "still running until the job says it has finished";
}

TEST_F(MainWindow, DownloadWithAnEmptyUrlOnlySetsTheStatus) {
    // Blanks alone count as an empty URL, so no job is started.
    app->url = "   ";
    settle();
    click("Download");
    EXPECT_EQ(app->status, "Please enter a video URL.");
    // The inexact search finds the message inside a longer drawn text.
    EXPECT_TRUE(ui.shows("Please enter a video URL.", false));
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
    EXPECT_FALSE(app->is_downloading);
}

TEST_F(MainWindow, DownloadingLabelShowsInTheFrameOfThePress) {
    app->url = "http://127.0.0.1:9/clip.mp4";
    settle();
    press(where("Download"));
    // Pressing alone does nothing yet; the download starts on the release.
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
        // The same limit of about 30 s as for the installer, again with a frame each time to take
        // in the job's events.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(app->is_downloading);
    // The frame that took in the end may have been drawn partly from the old state, so one more is
    // needed before looking.
    frame();
    EXPECT_TRUE(ui.shows("Download"));
    EXPECT_FALSE(ui.shows("Downloading..."));
}

TEST_F(MainWindow, StoredFormatIsShownUnchangedUntilAnEntryIsPicked) {
    // ImGui hides what follows "##" in a label and uses it only as an identifier, so "a##b" passed
    // as a plain label would show as "a". Neither value is among the selectable formats. The
    // second round calls start() again, which overwrites the "mkv" saved by the first.
    for (const char* stored : {"flv", "a##b"}) {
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
    // What is stored is the text of the entry itself, and the format next to it keeps its value.
    click("720p");
    EXPECT_EQ(app->video_quality, "720p");
    EXPECT_EQ(app->video_format, "mp4");
}

TEST_F(MainWindow, ProgressShowsTheWholePercentage) {
    struct Case {
        float progress;
        const char* text;
    };
    // The percentage is cut off, not rounded: 0.999 gives 99% and 0.426 gives 42%, so 100% appears
    // only at the very end. 0.01f lies slightly below 0.01, so cutting off a product computed more
    // precisely than float could give 0% instead of 1%.
    for (const Case& c : {Case{0.999f, "99%"}, Case{0.0f, "0%"}, Case{0.426f, "42%"},
                          Case{1.0f, "100%"}, Case{0.01f, "1%"}}) {
        app->progress = c.progress;
        frame();
        EXPECT_TRUE(ui.shows(c.text)) << c.progress;
    }
}

TEST_F(MainWindow, BrowseSetsTheFolderUnlessThePickerIsCancelled) {
    picked_folder = "/videos/new";
    click("Browse");
    EXPECT_EQ(picker_title, "Select output folder");
    EXPECT_EQ(app->output_directory, "/videos/new");
    // An empty result is how the picker reports that the user cancelled; the folder chosen before
    // must survive it.
    picked_folder.reset();
    click("Browse");
    EXPECT_EQ(app->output_directory, "/videos/new");
}

// A picker that hands back a Linux name's raw bytes cannot make config.json unreadable.
TEST_F(MainWindow, PickedFolderThatIsNotUtf8LosesNoSetting) {
    // A language other than the default is saved first, so that a config file that no longer reads
    // would show up as a lost setting.
    click("English");
    click("Japanese");
    settle();
    ASSERT_EQ(saved_config().language, Language::Japanese);
    // 0xC6 announces a two-byte UTF-8 sequence, but 0xE9 cannot continue one, so this path is not
    // valid UTF-8.
    picked_folder = "/videos/\xC6\xE9t\xE9";
    click(tr(Language::Japanese, "browse"));
    settle();
    // The App goes on using the picked folder byte for byte, while the file keeps the last folder
    // that could be written.
    EXPECT_EQ(app->output_directory, *picked_folder);
    const AppConfig saved = saved_config();
    EXPECT_EQ(saved.language, Language::Japanese) << "the file still reads";
    EXPECT_EQ(saved.output_directory, dir.path().string());
    // No line feed means exactly one log line: the problem is reported once, although more frames
    // were drawn after it.
    EXPECT_EQ(std::count(app->log.begin(), app->log.end(), '\n'), 0) << app->log;
    EXPECT_NE(app->log.find("not valid UTF-8"), std::string::npos) << app->log;
}

TEST_F(MainWindow, TypingIntoTheUrlFieldSavesAtOnce) {
    // The click on the hint gives the field the keyboard focus; without it the typed text would go
    // nowhere.
    click("https://...");
    ui.type("https://example.org/v");
    frame();
    EXPECT_EQ(app->url, "https://example.org/v");
    EXPECT_EQ(saved_config().last_url, "https://example.org/v");
}

TEST_F(MainWindow, SecondaryClickOpensTheMenuAtTheFieldsCorner) {
    click("https://...", kPrimary);
    EXPECT_FALSE(app->context_menu_open());

    app->url = "";
    settle();
    // Measured before the click, while the hint of the empty field is drawn. The menu must open at
    // this corner and not at the pointer, which is at the centre of the text.
    const ImVec2 url_corner = frame_corner("https://...");
    click("https://...", kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, "url");
    EXPECT_FLOAT_EQ(app->context_menu_pos->x, url_corner.x);
    EXPECT_FLOAT_EQ(app->context_menu_pos->y, url_corner.y);
    for (const char* entry : {"Copy", "Cut", "Paste"})
        EXPECT_TRUE(ui.shows(entry)) << entry;
    EXPECT_TRUE(app->context_menu_rect.has_value());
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
    // Copy and Cut on an empty field leave the clipboard alone instead of clearing it. Paste
    // replaces the whole field and keeps line feeds and trailing blanks; with no text on the
    // clipboard the field stays as it was.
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
        // Emptied for each case, so a value found later was written by this case's entry and is
        // not left over from the one before.
        ui.clipboard.reset();
        system_clipboard = c.system_clipboard;
        settle();
        // The folder field is hit 60 pixels left of the centre of the Browse button, in the same
        // row, which works whatever text the field holds.
        const ImVec2 at = url ? where("x") : ImVec2(where("Browse").x - 60, where("Browse").y);
        click(at, kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        ASSERT_EQ(app->context_menu_target, c.target);
        // The text changes while the menu is open, so the entry has to act on the field as it is
        // when clicked, not on a copy taken at the opening.
        field = c.field;
        settle();
        click(c.entry);
        EXPECT_EQ(field, c.field_after);
        EXPECT_EQ(ui.clipboard, c.clipboard_after);
        EXPECT_FALSE(app->context_menu_open());
        EXPECT_EQ(app->context_menu_target, c.target) << "kept for the next opening";
        EXPECT_FALSE(ui.shows("Paste"));
    }
}

// The menu works on the whole field: with only "def" selected, Copy still writes "abc def".
TEST_F(MainWindow, CopyIgnoresASelectionInTheField) {
    app->url = "abc def";
    settle();
    const ImVec2 word = where("def", false);
    click(word);
    click(word);  // a double click selects the word
    click(word, kSecondary);
    click("Copy");
    EXPECT_EQ(ui.clipboard, "abc def");
}

TEST_F(MainWindow, ClickOutsideClosesTheMenu) {
    for (int button : {kPrimary, kSecondary}) {
        click("https://...", kSecondary);
        ASSERT_TRUE(app->context_menu_open());
        // This point is away from both the menu and the two fields, so the click can only close
        // the menu, whichever button is used.
        click(ImVec2(300, 520), button);
        EXPECT_FALSE(app->context_menu_open()) << button;
        EXPECT_FALSE(app->context_menu_rect.has_value());
    }
}

TEST_F(MainWindow, SecondaryClickOnTheOtherFieldWhileOpenClosesInsteadOfMoving) {
    click("https://...", kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    const ImVec2 folder(where("Browse").x - 60, where("Browse").y);
    // This click closes the menu but already moves the target to the folder field. A second click
    // is needed to open it there.
    click(folder, kSecondary);
    EXPECT_FALSE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, "output");
    click(folder, kSecondary);
    ASSERT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, "output");
    // Only the height is compared: the folder field and the Browse button share a row, so their
    // frames start at the same y.
    EXPECT_FLOAT_EQ(app->context_menu_pos->y, frame_corner("Browse").y);
}

TEST_F(MainWindow, MenuOpensOnTheOtherFieldRightAfterAnEntryWasUsed) {
    app->url = "abc";
    settle();
    click("abc", kSecondary);
    click("Copy");
    ASSERT_FALSE(app->context_menu_open());
    EXPECT_FALSE(app->context_menu_rect.has_value());
    // Using an entry has already closed the menu, so a single secondary click opens it here; no
    // click is spent on closing first.
    click(ImVec2(where("Browse").x - 60, where("Browse").y), kSecondary);
    EXPECT_TRUE(app->context_menu_open());
    EXPECT_EQ(app->context_menu_target, "output");
}

TEST_F(MainWindow, CutOfTheUrlSavesLastUrlAbsent) {
    app->url = "https://example.org/v";
    settle();
    ASSERT_EQ(saved_config().last_url, "https://example.org/v");
    click("https://example.org/v", kSecondary);
    // Pressed and released without the settling frames of click(), so the save must have happened
    // in the frame of the release itself.
    press(where("Cut"));
    release();
    EXPECT_EQ(app->url, "");
    EXPECT_FALSE(saved_config().last_url.has_value()) << "saved at the end of that frame";
    EXPECT_EQ(ui.clipboard, "https://example.org/v");
}

TEST_F(MainWindow, MenuEntriesInJapanese) {
    app->language = Language::Japanese;
    settle();
    // The hint in the URL field is the same in both languages, so it can be used to find the field
    // here too.
    click("https://...", kSecondary);
    for (const char* entry : {"コピー", "切り取り", "貼り付け"})
        EXPECT_TRUE(ui.shows(entry));
}

TEST_F(MainWindow, LogViewDrawsOnlyVisibleRowsAndSticksToTheEnd) {
    for (int i = 0; i < 1000; ++i)
        app->append_log("line " + std::to_string(i));
    frame();
    // Drawing the log clears the flag that append_log left set.
    EXPECT_FALSE(app->log_changed);
    EXPECT_TRUE(ui.shows("line 999"));
    EXPECT_FALSE(ui.shows("line 0"));
    int drawn = 0;
    for (int i = 0; i < 1000; ++i)
        drawn += ui.shows("line " + std::to_string(i)) ? 1 : 0;
    EXPECT_GE(drawn, 16);
    EXPECT_LE(drawn, 18);

    // The view was at its end, so it must follow the new line within one frame.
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
    // The new log is far shorter than the one indexed before, so rows kept from the old one would
    // point past its end.
    app->append_log("fresh");
    frame();
    EXPECT_TRUE(ui.shows("fresh"));
    EXPECT_FALSE(ui.shows("line 1000"));
}

}  // namespace
}  // namespace korvane
