// A failed download's buttons, pressed as a user would: on the row and below the status, each
// doing what it says; and Copy report in the row's menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "yt_dlp/error_line.h"

namespace korvane {
namespace {

constexpr std::string_view kUrl = "https://example.invalid/watch";

struct FailureFixes : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    std::optional<std::string> picked_file;  // what the cookies file picker returns
    std::optional<App> app;
    korvane::MainWindow view;

    void SetUp() override {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                 &services.tools.sources.ffmpeg})
            *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
        services.pick_cookies_file = [this](std::string_view) { return picked_file; };
        services.pick_folder = [](std::string_view) { return std::optional<std::string>(); };
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
        ui.resize({900, 900});  // room for the status's buttons and the Options
        frame();
    }

    void frame() {
        ui.frame([this] { draw_frame(view, *app); });
    }
    void click(ImVec2 at, int button = ImGuiMouseButton_Left) {
        ui.move(at);
        frame();
        ui.set_button(button, true);
        frame();
        ui.set_button(button, false);
        frame();
        frame();
        frame();
    }
    ImVec2 where(std::string_view text) {
        const auto found = ui.find(text);
        if (!found) {
            ADD_FAILURE() << "not on screen: " << text;
            return {-100, -100};
        }
        return found->centre();
    }
    // The button drawn on the row (below the status) or beside the status (above the rows).
    ImVec2 on_row(std::string_view caption) { return nth_from_top(caption, 1); }
    ImVec2 by_status(std::string_view caption) { return nth_from_top(caption, 0); }
    ImVec2 nth_from_top(std::string_view caption, std::size_t n) {
        auto found = ui.find_all(caption);
        std::ranges::sort(found, {}, [](const test::DrawnText& t) { return t.min.y; });
        if (found.size() <= n) {
            ADD_FAILURE() << caption << " is drawn " << found.size() << " times";
            return {-100, -100};
        }
        return found[n].centre();
    }

    // A download of kUrl that failed as yt-dlp's error line says, the warning before it too.
    ItemId fail_with(std::string_view line, std::string_view warning = {}) {
        app->edit_settings().url = std::string(kUrl);
        app->queue_links();
        app->edit_settings().url.clear();
        test::FakeJobs::Started* job = jobs.newest(JobKind::Download);
        EXPECT_TRUE(job);
        if (!job) return 0;
        const std::string reason = yt_dlp_error_reason(line).value_or(std::string(line));
        job->events.send({JobEvent::Log{std::string(line), LineKind::Error}});
        job->events.send({JobEvent::Failure{reason, is_format_unavailable(reason), false,
                                            std::string(warning)}});
        job->events.send(
            {JobEvent::Finished{std::unexpected(std::string("yt-dlp exited with exit code 1"))}});
        app->drain_job_events();
        frame();
        frame();
        return app->queue().back().id;
    }
    const QueueItem& item(ItemId id) { return *app->find_item(id); }
    // The running download cancelled and ended: the queue is free for the next.
    void end_running() {
        app->cancel_all();
        jobs.newest(JobKind::Download)
            ->events.send({JobEvent::Finished{std::unexpected(Cancelled{})}});
        app->drain_job_events();
    }
    // Options open, scrolled to the option the fix is about.
    bool options_open(const char* option = "proxy") { return ui.shows(t(*app, option)); }
};

constexpr std::string_view kLocked =
    "ERROR: Could not copy Chrome cookie database. See  "
    "https://github.com/yt-dlp/yt-dlp/issues/7271  for more info";

TEST_F(FailureFixes, LockedCookiesOfferTheirThreeFixes) {
    app->edit_settings().options.cookies = CookieSource::Chrome;
    const ItemId id = fail_with(kLocked);
    EXPECT_TRUE(ui.shows(t(*app, "cookies_locked"), false));
    // All three beside the status; the first on the row too.
    EXPECT_EQ(ui.find_all("Use Firefox's cookies").size(), 2u);
    EXPECT_EQ(ui.find_all("Choose a cookies.txt").size(), 1u);
    EXPECT_EQ(ui.find_all("Close the browser and retry").size(), 1u);

    // The row's: Firefox's cookies, for this item and what comes next.
    const std::size_t downloads = jobs.count(JobKind::Download);
    click(on_row("Use Firefox's cookies"));
    EXPECT_EQ(jobs.count(JobKind::Download), downloads + 1) << "it runs again";
    EXPECT_EQ(item(id).state, ItemState::Running);
    EXPECT_EQ(item(id).settings->options.cookies, CookieSource::Firefox);
    EXPECT_EQ(app->settings().options.cookies, CookieSource::Firefox);
}

TEST_F(FailureFixes, ChooseACookiesFileAndCloseTheBrowser) {
    app->edit_settings().options.cookies = CookieSource::Edge;
    ItemId id = fail_with(kLocked);
    picked_file = (dir / "cookies.txt").string();
    click(by_status("Choose a cookies.txt"));
    EXPECT_EQ(item(id).state, ItemState::Running);
    EXPECT_EQ(item(id).settings->options.cookies, CookieSource::File);
    EXPECT_EQ(item(id).settings->options.cookies_file, *picked_file);
    EXPECT_EQ(app->settings().options.cookies_file, *picked_file);

    end_running();
    app->edit_settings().options.cookies = CookieSource::Edge;
    id = fail_with(kLocked);
    const std::size_t downloads = jobs.count(JobKind::Download);
    click(by_status("Close the browser and retry"));
    EXPECT_EQ(jobs.count(JobKind::Download), downloads + 1);
    EXPECT_EQ(item(id).settings->options.cookies, CookieSource::Edge) << "as it was";
}

// Sign-in: Options open at the cookies; the Retry after takes the browser chosen there.
TEST_F(FailureFixes, SignInSendsTheUserToTheCookiesChoice) {
    const ItemId id = fail_with(
        "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\xE2\x80\x99re not a bot. Use "
        "--cookies-from-browser or --cookies for the authentication.");
    EXPECT_TRUE(ui.shows(t(*app, "diagnosis_bot_check"), false));
    EXPECT_FALSE(options_open());
    click(on_row("Use cookies from a browser"));
    EXPECT_TRUE(options_open("cookies"));
    EXPECT_EQ(app->status_line(), t(*app, "fix_choose_browser"));
    app->edit_settings().options.cookies = CookieSource::Chrome;
    app->retry_item(id);
    EXPECT_EQ(item(id).state, ItemState::Running);
    EXPECT_EQ(item(id).settings->options.cookies, CookieSource::Chrome);
}

TEST_F(FailureFixes, TheProxyIsCheckedInOptions) {
    app->edit_settings().options.proxy = "http://127.0.0.2:41999";
    fail_with(
        "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection "
        "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))");
    const std::string status = app->status_line();
    EXPECT_NE(status.find("127.0.0.2"), std::string::npos) << status;
    EXPECT_EQ(status.find("127.0.0.1"), std::string::npos) << status;
    click(by_status("Check the proxy"));
    EXPECT_TRUE(options_open());
}

// Deno, a newer yt-dlp, FFmpeg: the installer runs, and the item again once it has.
TEST_F(FailureFixes, ToolFixesInstallAndRunTheItemAgain) {
    struct Case {
        std::string_view line, warning, button;
    };
    const Case cases[] = {
        {"ERROR: [youtube] abcdefghijk: Requested format is not available. Use --list-formats",
         "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is "
         "enabled by default",
         "Install Deno"},
        {"ERROR: [youtube] abcdefghijk: Unable to extract yt initial data; please report this "
         "issue on  https://github.com/yt-dlp/yt-dlp/issues?q=",
         "", "Update yt-dlp"},
        {"ERROR: You have requested merging of multiple formats but ffmpeg is not installed. "
         "Aborting due to --abort-on-error",
         "", "Install FFmpeg"},
    };
    for (const Case& c : cases) {
        const ItemId id = fail_with(c.line, c.warning);
        const std::size_t installs = jobs.count(JobKind::Install);
        click(on_row(c.button));
        ASSERT_EQ(jobs.count(JobKind::Install), installs + 1) << c.button;
        const std::size_t downloads = jobs.count(JobKind::Download);
        jobs.newest(JobKind::Install)->events.send({JobEvent::Finished{}});
        app->drain_job_events();
        EXPECT_EQ(jobs.count(JobKind::Download), downloads + 1) << c.button;
        EXPECT_EQ(item(id).state, ItemState::Running) << c.button;
        end_running();
    }
}

// The nightly build is offered where an update would be once the stable one is current.
TEST_F(FailureFixes, TheNightlyIsOfferedWhenTheStableIsCurrent) {
    fail_with("ERROR: unable to download video data: HTTP Error 403: Forbidden");
    EXPECT_TRUE(ui.shows("Update yt-dlp"));
    EXPECT_FALSE(ui.shows("Try the nightly yt-dlp"));
    app->note_yt_dlp_current(true);
    frame();
    frame();
    EXPECT_TRUE(ui.shows("Try the nightly yt-dlp"));
    const std::size_t installs = jobs.count(JobKind::Install);
    click(by_status("Try the nightly yt-dlp"));
    EXPECT_EQ(jobs.count(JobKind::Install), installs + 1);
}

TEST_F(FailureFixes, RetryLaterWaitsTheTimeYtDlpSuggests) {
    const ItemId id = fail_with(
        "ERROR: [youtube] abcdefghijk: This content isn't available, try again later. The "
        "current session has been rate-limited by YouTube for up to an hour.");
    const auto pressed = std::chrono::system_clock::now();
    click(on_row("Retry later"));
    ASSERT_EQ(item(id).state, ItemState::Running) << "its job waits before yt-dlp runs";
    ASSERT_TRUE(item(id).retry_at);
    EXPECT_GE(*item(id).retry_at, pressed + std::chrono::minutes(60));
    EXPECT_LT(*item(id).retry_at, pressed + std::chrono::minutes(61));
    jobs.newest(JobKind::Download)->events.send({JobEvent::StageChanged{Stage::WaitingToRetry}});
    app->drain_job_events();
    EXPECT_TRUE(app->status_line().starts_with("Waiting to retry at ")) << app->status_line();
}

TEST_F(FailureFixes, WaitForItAndShorterNamesChangeWhatYtDlpIsTold) {
    ItemId id = fail_with("ERROR: [youtube] abcdefghijk: This live event will begin in 3 hours.");
    click(on_row("Wait for it"));
    EXPECT_EQ(item(id).state, ItemState::Running);
    EXPECT_TRUE(item(id).settings->options.wait_for_video);
    EXPECT_FALSE(app->settings().options.wait_for_video) << "for this item alone";
    EXPECT_NE(app->item_report(id).find(" --wait-for-video 60 "), std::string::npos);
    end_running();

    id = fail_with(
        "ERROR: unable to open for writing: [Errno 36] File name too long: 'aaaa.mp4.part'");
    click(on_row("Use shorter names"));
    EXPECT_EQ(item(id).state, ItemState::Running);
    EXPECT_TRUE(app->settings().options.short_names) << "a setting, kept for what comes next";
    EXPECT_NE(app->item_report(id).find("-o '%(title).150B.%(ext)s'"), std::string::npos)
        << app->item_report(id);
}

// Plain words: nothing to press but Retry and Remove.
TEST_F(FailureFixes, NotFoundIsPlainWords) {
    fail_with(
        "ERROR: [generic] missing: Unable to download webpage: HTTP Error 404: File not found "
        "(caused by <HTTPError 404: File not found>)");
    EXPECT_TRUE(app->offered_fixes(app->queue().back()).empty());
    EXPECT_EQ(app->status_line(),
              "Download failed: The page or file was not found (HTTP 404). Check the link.");
}

TEST_F(FailureFixes, ButtonsInJapanese) {
    app->edit_settings().language = Language::Japanese;
    app->edit_settings().options.cookies = CookieSource::Chrome;
    fail_with(kLocked);
    EXPECT_TRUE(ui.shows("Firefox の Cookie を使う"));
    EXPECT_TRUE(ui.shows("cookies.txt を選ぶ"));
    EXPECT_TRUE(ui.shows("ブラウザーを閉じて再試行"));
    EXPECT_TRUE(ui.shows(tr(Language::Japanese, "cookies_locked"), false));
}

// Copy report: in one go, with the proxy's user and password in no form at all.
TEST_F(FailureFixes, CopyReportTakesTheSecretsOut) {
    app->edit_settings().options.proxy = "http://us%40er:p%40ss%3Aw0rd@127.0.0.2:41999";
    app->edit_settings().options.cookies = CookieSource::File;
    app->edit_settings().options.cookies_file = (dir / "my cookies.txt").string();
    test::write_file(dir / "my cookies.txt", "# Netscape HTTP Cookie File\n");
    test::write_file(dir / tool_file_name(Tool::YtDlp), "");
    app->note_tool_version(Tool::YtDlp, "2023.03.04");
    // yt-dlp's words may carry the proxy as it was given, or decoded.
    const ItemId id = fail_with(
        "ERROR: [generic] x: proxy p@ss:w0rd refused us@er; p%40ss%3Aw0rd; "
        "p%40ss%3aw0rd [Errno 111] Connection refused");
    ui.clipboard.reset();
    click(where(kUrl), ImGuiMouseButton_Right);
    click(where("Copy report"));
    ASSERT_TRUE(ui.clipboard) << "nothing copied";
    const std::string& report = *ui.clipboard;
    for (const std::string_view part :
         {std::string_view("korvane "), std::string_view("yt-dlp: 2023.03.04"),
          std::string_view("Deno: not installed"), std::string_view("Command: "),
          std::string_view("--proxy 'http://***:***@127.0.0.2:41999'"),
          std::string_view("--cookies '"), std::string_view("my cookies.txt'"),
          std::string_view("State: failed"), std::string_view("Failure: proxy_unreachable"),
          std::string_view("127.0.0.2"), std::string_view("Connection refused"),
          std::string_view(kUrl)})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    for (const std::string_view secret :
         {"w0rd", "p@ss", "us@er", "us%40er", "p%40ss", "%3Aw0rd", "%3aw0rd", "Netscape"})
        EXPECT_EQ(report.find(secret), std::string::npos) << secret << "\n" << report;
    EXPECT_EQ(app->item_report(id), report);
}

}  // namespace
}  // namespace korvane
