// What the status says of a failed download, through the App: real yt-dlp (both versions at
// hand) behind a proxy that cannot be reached and into a folder that cannot be written, and a
// stand-in that prints yt-dlp's own error lines for the failures no local server can make.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "common/text.h"
#include "support/media_server.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The yt-dlp versions at hand: Debian's, and the current release's zipapp where there is one.
std::vector<std::filesystem::path> yt_dlps() {
    // Index 0 is the compiled-in path, and index 1 exists when the second copy is there.
    // RealYtDlp's parameter is an index into this list.
    std::vector<std::filesystem::path> found{KORVANE_YT_DLP};
    const char* current = std::getenv("KORVANE_CURRENT_YT_DLP");
    // The environment variable wins over the compiled-in path even when it names no file; the list
    // then has one entry.
    const std::filesystem::path at = current ? current : KORVANE_CURRENT_YT_DLP_AT;
    std::error_code error;
    // With an error code a path that cannot be looked at counts as absent instead of throwing.
    if (std::filesystem::is_regular_file(at, error)) found.push_back(at);
    return found;
}

// A port on 127.0.0.2 that nothing listens on: bound, then let go.
int closed_port() {
    // Port 0 has the kernel pick a free one, and getsockname reads back which. The result stays 0
    // if either call fails, which the caller checks for.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Tool, media and output folders under one temporary directory, with the media folder served over
// HTTP. A test calls make_app to put a yt-dlp in place, then download to take a link to its end,
// and reads the outcome from the App's queue, status and log.
class FailedDownload : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tools_dir());
        std::filesystem::create_directories(media_dir());
        std::filesystem::create_directories(out_dir());
        // Plain bytes are enough for a clip here: the downloads in these tests are meant to fail,
        // so nothing has to play it.
        test::write_file(media_dir() / "clip.mp4", std::string(50'000, 'x'));
        server_ = std::make_unique<test::MediaServer>(media_dir(), 200);
        ASSERT_NE(server_->port(), 0);
    }

    std::filesystem::path tools_dir() const { return dir_ / "tools"; }
    std::filesystem::path media_dir() const { return dir_ / "media"; }
    std::filesystem::path out_dir() const { return dir_ / "out"; }

    // The App with yt-dlp in its tool folder: a copy of one at hand, or a script.
    App make_app(const std::filesystem::path& yt_dlp) {
        // Overwriting is needed because one test calls make_app once for each of its cases, in the
        // same tool folder.
        std::filesystem::copy_file(yt_dlp, tools_dir() / "yt-dlp",
                                   std::filesystem::copy_options::overwrite_existing);
        // Added to the mode the file has, so that the copy can be executed whatever the mode of
        // its source.
        std::filesystem::permissions(tools_dir() / "yt-dlp", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        AppServices services;
        services.tools.directory = tools_dir();
        // A loopback port in place of the release hosts: a tool that is missing cannot be fetched
        // from the network in the middle of a test.
        for (ReleaseSource* source : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                      &services.tools.sources.ffmpeg}) {
            source->url = "https://127.0.0.1:1/asset";
            source->checksum_url = "https://127.0.0.1:1/sums";
        }
        App app(std::move(services));
        app.edit_settings().output_directory = out_dir().string();
        return app;
    }

    // The link queued, frames run until it has ended.
    static void download(App& app, std::string url) {
        app.edit_settings().url = std::move(url);
        app.queue_links();
        // This loop stands in for the window's frames: drain_job_events is what brings the job's
        // results into the App, so without it is_downloading would stay true until the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
            app.drain_job_events();
            std::this_thread::sleep_for(10ms);
        }
        // A failed ASSERT leaves this helper, not the test that called it, which is why the tests
        // check the item's state again.
        ASSERT_FALSE(app.is_downloading()) << app.shown_log().text;
    }

    // Members are destroyed in reverse order, so the server goes before the folder it serves.
    test::TempDir dir_;
    std::unique_ptr<test::MediaServer> server_;
};

// Each run once with each yt-dlp at hand.
class RealYtDlp : public FailedDownload, public testing::WithParamInterface<std::size_t> {};

// Gives the runs readable endings, as in AReadOnlyFolderIsNamed/debian for parameter 0 and
// /current for 1.
std::string version_name(const testing::TestParamInfo<std::size_t>& info) {
    return info.param == 0 ? "debian" : "current";
}

// The parameters are fixed here whether or not the second yt-dlp exists. Each test looks that up
// itself: with one copy found, parameter 1 is not below the size 1, and the run is skipped.
INSTANTIATE_TEST_SUITE_P(YtDlp, RealYtDlp, testing::Values(0, 1), version_name);

// The proxy that cannot be reached is named, not the site (which yt-dlp 2023.03.04 names
// nowhere and the current one in its exception's words).
TEST_P(RealYtDlp, AProxyThatCannotBeReachedIsBlamedOnTheProxy) {
    if (GetParam() >= yt_dlps().size()) GTEST_SKIP() << "no copy of the current yt-dlp at hand";
    App app = make_app(yt_dlps()[GetParam()]);
    const int port = closed_port();
    ASSERT_NE(port, 0);
    app.edit_settings().options.proxy = "http://127.0.0.2:" + std::to_string(port);
    download(app, server_->url("/clip.mp4"));
    const QueueItem& item = app.queue().back();
    ASSERT_EQ(item.state, ItemState::Failed) << app.shown_log().text;
    EXPECT_EQ(diagnosis_name(item.report.diagnosis.code), "proxy_unreachable") << item.report.error;
    const std::string status = app.status_line();
    EXPECT_NE(status.find("127.0.0.2"), std::string::npos) << status;
    EXPECT_EQ(status.find("127.0.0.1"), std::string::npos) << status;
    // Compared as a whole list: a second suggestion beside the proxy would fail the test too.
    EXPECT_EQ(app.offered_fixes(item), std::vector<FixAction>{FixAction::CheckProxy});
}

// A folder that cannot be written is named. Root writes through any mode, so the folder is
// mounted read-only over itself.
TEST_P(RealYtDlp, AReadOnlyFolderIsNamed) {
    if (GetParam() >= yt_dlps().size()) GTEST_SKIP() << "no copy of the current yt-dlp at hand";
    App app = make_app(yt_dlps()[GetParam()]);
    // A named object, so that the mount lasts through the download; it needs out_dir to exist,
    // which SetUp has seen to.
    test::ReadOnlyMount read_only(out_dir());
    if (!read_only.ok())
        GTEST_SKIP() << "cannot make a folder read-only here (a bind mount needs the right to "
                        "mount): "
                     << read_only.error();
    download(app, server_->url("/clip.mp4"));
    const QueueItem& item = app.queue().back();
    ASSERT_EQ(item.state, ItemState::Failed) << app.shown_log().text;
    EXPECT_EQ(diagnosis_name(item.report.diagnosis.code), "permission_denied") << item.report.error;
    // The language is changed after the failure: the status is worded from the kept diagnosis when
    // it is asked for, and the folder must survive in both wordings.
    for (const Language language : {Language::English, Language::Japanese}) {
        app.edit_settings().language = language;
        EXPECT_NE(app.status_line().find(out_dir().string()), std::string::npos)
            << app.status_line();
    }
}

// No such file is in the media folder, so the server answers 404. No fix is offered, as the status
// already says to check the link.
TEST_P(RealYtDlp, AMissingPageIsSaidInPlainWords) {
    if (GetParam() >= yt_dlps().size()) GTEST_SKIP() << "no copy of the current yt-dlp at hand";
    App app = make_app(yt_dlps()[GetParam()]);
    download(app, server_->url("/missing.mp4"));
    EXPECT_EQ(app.status_line(),
              "Download failed: The page or file was not found (HTTP 404). Check the link.");
    EXPECT_TRUE(app.offered_fixes(app.queue().back()).empty());
}

// A stand-in yt-dlp that prints yt-dlp's own lines on stderr and fails as it does.
std::filesystem::path stand_in(const std::filesystem::path& folder,
                               const std::vector<std::string>& lines) {
    // The quoted 'LINES' keeps the shell from expanding the text. Without the quotes the backticks
    // in the rate limit message, `-t sleep`, would be run as a command.
    std::string script = "#!/bin/sh\ncat >&2 <<'LINES'\n";
    for (const std::string& line : lines)
        script += line + "\n";
    script += "LINES\nexit 1\n";
    // The name does not matter, because make_app copies the file to the tool folder as yt-dlp. The
    // script ignores its arguments, so it fails alike for any link.
    const std::filesystem::path file = folder / "stand-in";
    test::write_file(file, script);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    return file;
}

TEST_F(FailedDownload, AStandInsErrorsEndInTheirFixes) {
    // The last of the lines must be the error itself, since the checks look for it in the log. An
    // empty words_key means that the status repeats the error's own words, and no fix means that
    // none may be offered.
    struct Case {
        std::vector<std::string> lines;
        std::string_view words_key;
        std::optional<FixAction> fix;
    };
    // In the second case the error speaks of a missing format, and it is the warning before it
    // that leads to the JavaScript runtime: the diagnosis has to look at more than the last line.
    // The last case has an error that fits no diagnosis.
    const Case cases[] = {
        {{"[youtube] Extracting URL: https://www.youtube.com/watch?v=dQw4w9WgXcQ",
          "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\xE2\x80\x99re not a bot. Use "
          "--cookies-from-browser or --cookies for the authentication. See  "
          "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how "
          "to manually pass cookies"},
         "diagnosis_bot_check",
         FixAction::UseBrowserCookies},
        {{"WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is "
          "enabled by default; to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your "
          "command/config.",
          "ERROR: [youtube] dQw4w9WgXcQ: Requested format is not available. Use --list-formats "
          "for a list of available formats"},
         "diagnosis_no_javascript_runtime",
         FixAction::InstallDeno},
        {{"ERROR: [youtube] dQw4w9WgXcQ: This content isn't available, try again later. The "
          "current session has been rate-limited by YouTube for up to an hour. It is "
          "recommended to use `-t sleep` to add a delay between video requests"},
         "diagnosis_rate_limited_for",
         FixAction::RetryLater},
        {{"ERROR: [youtube] dQw4w9WgXcQ: This live event will begin in 3 hours."},
         "diagnosis_live_not_started",
         FixAction::WaitForVideo},
        {{"ERROR: unable to open for writing: [Errno 36] File name too long: "
          "'" +
          std::string(300, 'a') + ".mp4.part'"},
         "diagnosis_name_too_long",
         FixAction::UseShorterNames},
        {{"ERROR: [generic] clip: Something nobody has seen before"}, "", std::nullopt},
    };
    // Each case has a new App over the same folders; the row to look at is the last one, just
    // queued.
    for (const Case& c : cases) {
        App app = make_app(stand_in(dir_.path(), c.lines));
        download(app, "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
        const QueueItem& item = app.queue().back();
        ASSERT_EQ(item.state, ItemState::Failed) << app.shown_log().text;
        for (const Language language : {Language::English, Language::Japanese}) {
            app.edit_settings().language = language;
            // The expected status is put together from the translations, not spelled out. The 60
            // is for the rate limit, whose "up to an hour" is told in minutes. For the unknown
            // error the "ERROR: [generic] clip: " in front is dropped and the rest is kept in both
            // languages.
            std::string words = c.words_key.empty()
                                    ? "Something nobody has seen before"
                                    : fill_in(tr(language, c.words_key), {{"subject", "60"}});
            EXPECT_EQ(app.status_line(), std::string(tr(language, "download_failed")) + " " + words)
                << c.lines.back();
        }
        const auto fixes = app.offered_fixes(item);
        if (c.fix) {
            ASSERT_FALSE(fixes.empty()) << c.lines.back();
            // Just the first fix is compared, so others may follow it.
            EXPECT_EQ(fixes.front(), *c.fix) << c.lines.back();
        } else {
            EXPECT_TRUE(fixes.empty());
        }
        // The log keeps yt-dlp's own lines.
        EXPECT_NE(app.shown_log().text.find(c.lines.back()), std::string::npos);
    }
}

// "Retry later": the item's job waits for the time before yt-dlp runs, and Cancel ends the wait.
TEST_F(FailedDownload, RetryLaterWaitsAndCancelEndsTheWait) {
    App app = make_app(stand_in(
        dir_.path(), {"ERROR: [generic] x: Unable to download webpage: HTTP Error 429: Too Many "
                      "Requests"}));
    download(app, "https://example.invalid/busy");
    const ItemId id = app.queue().back().id;
    ASSERT_EQ(app.offered_fixes(app.queue().back()), std::vector<FixAction>{FixAction::RetryLater});
    // The same item is started again under its id, and it counts as downloading at once, before a
    // frame has run.
    app.take_fix(id, FixAction::RetryLater);
    ASSERT_TRUE(app.is_downloading());
    // One deadline serves both loops, so the wait for the message and the wait for the cancel
    // share the 60 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!app.status_line().starts_with("Waiting to retry at ") &&
           std::chrono::steady_clock::now() < deadline) {
        app.drain_job_events();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(app.status_line().starts_with("Waiting to retry at ")) << app.status_line();
    app.cancel_item(id);
    while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
        app.drain_job_events();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(app.is_downloading());
    EXPECT_EQ(app.find_item(id)->state, ItemState::Cancelled);
    // A run that gets to yt-dlp logs first that it checks for it. An empty log therefore shows
    // that the wait comes before that step, and that the lines of the failed first run were
    // cleared.
    EXPECT_TRUE(app.find_item(id)->activity.log.empty()) << "yt-dlp was not even looked for";
}

}  // namespace
}  // namespace korvane
