// Downloads through the App with Debian's yt-dlp and a local HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "support/job_error.h"
#include "support/media_server.h"
#include "support/proc_files.h"
#include "support/temp_dir.h"
#include "tools/tool.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The UTF-8 bytes are spelled out, which makes them easy to match with the percent-encoded links
// below: \xE5\x8B\x95 here is %E5%8B%95 there.
constexpr const char* kJapaneseName =
    "\xE5\x8B\x95\xE7\x94\xBB\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // 動画テスト

// Goes through the shell, so callers quote their paths. The result is the raw status from
// std::system, which is 0 when the command succeeded.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// A fresh set of folders for each test: yt-dlp in the tool folder, generated media behind a local
// server, and an output folder that SetUp leaves for korvane to make. The usual course is
// make_app, settings, queue_links, then run_frames until the job has ended or has come to the
// moment a test is after.
class DownloadEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tools_dir());
        std::filesystem::copy_file(KORVANE_YT_DLP, tools_dir() / "yt-dlp");
        std::filesystem::create_directories(media_dir());
        // Two seconds at ten frames a second, so a real but tiny video of 20 frames.
        ASSERT_EQ(run(std::string(KORVANE_FFMPEG) +
                      " -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -t 2"
                      " -pix_fmt yuv420p '" +
                      (media_dir() / "clip.mp4").string() + "'"),
                  0);
        // The same clip under a name outside ASCII, for the tests of titles and file names.
        std::filesystem::copy_file(media_dir() / "clip.mp4",
                                   media_dir() / (std::string(kJapaneseName) + ".mp4"));
        // Large enough that a slow download is still running when it is cancelled.
        ASSERT_EQ(
            run("head -c 2000000 /dev/urandom > '" + (media_dir() / "big.mp4").string() + "'"), 0);
        server_ = std::make_unique<test::MediaServer>(media_dir(), 170);
        ASSERT_NE(server_->port(), 0);
    }

    std::filesystem::path tools_dir() const { return dir_ / "tools"; }
    std::filesystem::path media_dir() const { return dir_ / "media"; }
    std::filesystem::path out_dir() const { return dir_ / "out"; }

    // Each App made in one test shares the tool folder, where config.json and queue.json are kept,
    // so a second one takes up what the first has left. The output folder is set after the App is
    // built.
    App make_app() {
        AppServices services;
        services.tools.directory = tools_dir();
        // Nothing may be fetched from outside: a closed local port stands in for the release host.
        for (ReleaseSource* source : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                      &services.tools.sources.ffmpeg}) {
            source->url = "https://127.0.0.1:1/asset";
            source->checksum_url = "https://127.0.0.1:1/sums";
        }
        App app(std::move(services));
        app.edit_settings().output_directory = out_dir().string();
        return app;
    }

    // Runs frames until the job has finished or until stop says so.
    static void run_frames(App& app, const std::function<bool(const App&)>& stop = {},
                           std::chrono::seconds limit = 120s) {
        // The stop condition is asked after each drain, so it sees the App as a frame would.
        // Returning through it checks nothing, and a job that ends earlier passes here too: a test
        // that needs the job still running has to assert that afterwards. With nothing running
        // this returns at once.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
            app.drain_job_events();
            if (stop && stop(app)) return;
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(app.is_downloading()) << "no Finished within the time limit; log:\n"
                                           << app.shown_log().text;
    }

    // A last line without a newline counts as a line, and an empty log gives none.
    static std::vector<std::string> log_lines(const App& app) {
        std::vector<std::string> lines;
        std::istringstream in(app.shown_log().text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Live processes whose command line mentions our tool folder.
    std::vector<int> our_processes() const {
        // The tool folder lies in this test's own temporary directory, so a yt-dlp started by
        // another test or by the user is not counted.
        return test::live_processes_mentioning(tools_dir().string());
    }

    // The server is declared after the folder it serves, so it is destroyed first.
    test::TempDir dir_;
    std::unique_ptr<test::MediaServer> server_;
};

TEST_F(DownloadEndToEnd, CompletesIntoNewFolders) {
    App app = make_app();
    // Neither "a" nor "b" exists, nor the output folder above them, and the trailing slash must
    // not change where the file lands. The spaces around the link below must be dropped.
    app.edit_settings().output_directory = (out_dir() / "a" / "b").string() + "/";
    app.edit_settings().url = "  " + server_->url("/clip.mp4") + " ";
    app.queue_links();
    // Checked before a frame has run: queue_links itself starts the job and sets the status.
    EXPECT_EQ(app.status_line(), "Preparing download...");
    EXPECT_TRUE(app.is_downloading());
    run_frames(app);

    EXPECT_EQ(app.status_line(), "Download complete: clip.mp4") << app.shown_log().text;
    EXPECT_EQ(app.shown_progress(), 1.0f);
    EXPECT_TRUE(std::filesystem::is_regular_file(out_dir() / "a" / "b" / "clip.mp4"))
        << app.shown_log().text;
    ASSERT_TRUE(app.shown_item());  // what "Open folder" shows
    // Asks whether both paths lead to the same file, so the trailing slash in the setting does not
    // matter.
    EXPECT_TRUE(std::filesystem::equivalent(item_file_path(*app.shown_item()),
                                            out_dir() / "a" / "b" / "clip.mp4"));
    const auto lines = log_lines(app);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Checking yt-dlp availability...");
    EXPECT_EQ(lines[1], "Using yt-dlp at " + (tools_dir() / "yt-dlp").string());
    EXPECT_NE(app.shown_log().text.find("[download] 100"), std::string::npos)
        << app.shown_log().text;
    EXPECT_EQ(load_config(tools_dir() / "config.json").last_url, app.settings().url)
        << "saved at the start";
}

// Folder names that yt-dlp would read as template fields unless escaped, and a trailing
// backslash, which on Linux is part of the name: the file lands in exactly that folder.
TEST_F(DownloadEndToEnd, FolderNamesAreTakenLiterally) {
    // The names with "$" and "~" are there for the expansion of variables and of the home folder,
    // which must not happen inside a path either.
    for (const char* name : {"50% off", "100%(id)s", "a%%b", "%", "%(title)s.%(ext)s", "back\\",
                             "%%(id)s%", "$HOME", "${HOME}", "~", "~x", "$PATH:x"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, because the check below lists everything under the output folder.
        std::filesystem::remove_all(out_dir());
        App app = make_app();
        app.edit_settings().output_directory = (out_dir() / name).string();
        app.edit_settings().url = server_->url("/clip.mp4");
        app.queue_links();
        run_frames(app);
        EXPECT_EQ(app.status_line(), "Download complete: clip.mp4") << app.shown_log().text;
        EXPECT_TRUE(std::filesystem::is_regular_file(out_dir() / name / "clip.mp4"))
            << app.shown_log().text;
        // Finding the file is not enough: a stray folder from a misread name must show up too. For
        // "50% off" the list is exactly "50% off" and "50% off/clip.mp4". It is sorted because the
        // iterator gives no fixed order, and a folder sorts before what is in it.
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out_dir()))
            made.push_back(std::filesystem::relative(entry.path(), out_dir()).string());
        std::ranges::sort(made);
        EXPECT_EQ(made, (std::vector<std::string>{name, std::string(name) + "/clip.mp4"}));
    }
}

// "~/Videos" is the home folder's Videos for korvane and for yt-dlp alike: no folder "~" appears
// where korvane runs.
TEST_F(DownloadEndToEnd, LeadingTildeIsTheHomeFolder) {
    // A home folder inside the test's own directory, so that the user's real one is left alone.
    const std::filesystem::path home = out_dir() / "home";
    std::filesystem::create_directories(home);
    const char* saved = std::getenv("HOME");
    // Copied, since the pointer from getenv may no longer hold once setenv has replaced the value.
    const std::string saved_home = saved ? saved : "";
    ::setenv("HOME", home.c_str(), 1);
    App app = make_app();
    app.edit_settings().output_directory = "~/Videos";
    app.edit_settings().url = server_->url("/clip.mp4");
    app.queue_links();
    run_frames(app);
    // Put back before the checks. A timeout in run_frames returns to this test, so this is reached
    // in that case too. A HOME that was unset is unset again, not left empty.
    if (saved)
        ::setenv("HOME", saved_home.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(app.status_line(), "Download complete: clip.mp4") << app.shown_log().text;
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "Videos" / "clip.mp4"))
        << app.shown_log().text;
    // A relative path, so this looks in the folder the test runs in.
    EXPECT_FALSE(std::filesystem::exists("~"));
    EXPECT_EQ(app.settings().output_directory, "~/Videos");  // kept as typed
}

// Runs the job without the App, to see the bare sequence of events that the App otherwise drains.
TEST_F(DownloadEndToEnd, JobSendsProgressAndFinishesLast) {
    ToolContext tools;
    tools.directory = tools_dir();
    DownloadRequest request{.url = server_->url("/slow/clip.mp4"),
                            .output_directory = out_dir().string(),
                            .format = build_format_selector("best", "mp4", false),
                            .ffmpeg_directory = std::nullopt,
                            .language = Language::English,
                            .tools = tools};
    // The request is captured by reference, so it has to outlive the job's thread; the loop below
    // does not end before the sender is gone.
    auto job = start_job(JobKind::Download,
                         [&request](std::stop_token stop, JobEventSender& events) {
                             return run_download(request, std::move(stop), events);
                         },
                         {});
    ASSERT_TRUE(job);
    std::vector<JobEvent> events;
    // Reading goes on until the channel is disconnected, not until Finished is seen. An event sent
    // after Finished would thus be collected and fail the check on the last one.
    RecvState state = RecvState::Empty;
    while (state != RecvState::Disconnected) {  // the job's thread sends Finished, then ends
        if (auto e = job->events.try_recv(state))
            events.push_back(std::move(*e));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(events.empty());
    int progress = 0, finished = 0;
    for (const auto& e : events) {
        // holds_alternative gives a bool, which adds 1 for a match and 0 otherwise.
        progress += std::holds_alternative<JobEvent::Progress>(e.kind);
        finished += std::holds_alternative<JobEvent::Finished>(e.kind);
    }
    EXPECT_GT(progress, 0);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(std::holds_alternative<JobEvent::Finished>(events.back().kind));
    // A job that failed also ends with Finished; its result tells the two apart.
    EXPECT_TRUE(std::get<JobEvent::Finished>(events.back().kind).result);
}

TEST_F(DownloadEndToEnd, JapaneseTitleReadsAsJapanese) {
    App app = make_app();
    // The link carries the name percent-encoded; status, file name and log must all show the
    // decoded characters.
    app.edit_settings().url = server_->url("/%E5%8B%95%E7%94%BB%E3%83%86%E3%82%B9%E3%83%88.mp4");
    app.queue_links();
    run_frames(app);
    EXPECT_EQ(app.status_line(), "Download complete: " + std::string(kJapaneseName) + ".mp4")
        << app.shown_log().text;
    EXPECT_TRUE(std::filesystem::exists(out_dir() / (std::string(kJapaneseName) + ".mp4")));
    EXPECT_NE(app.shown_log().text.find(std::string(kJapaneseName) + ".mp4"), std::string::npos)
        << app.shown_log().text;
}

TEST_F(DownloadEndToEnd, MissingPageFails) {
    App app = make_app();
    app.edit_settings().url = server_->url("/missing.mp4");
    app.queue_links();
    run_frames(app);
    EXPECT_EQ(app.status_line(),
              "Download failed: The page or file was not found (HTTP 404). Check the link.");
    // The status has the plain words, while the log must still have the line with yt-dlp's own
    // error and the number.
    EXPECT_NE(app.shown_log().text.find("ERROR:"), std::string::npos) << app.shown_log().text;
    EXPECT_NE(app.shown_log().text.find("404"), std::string::npos) << app.shown_log().text;
}

TEST_F(DownloadEndToEnd, NonsenseUrlNamesItsCause) {
    App app = make_app();
    app.edit_settings().url = "nonsense";
    app.queue_links();
    run_frames(app);
    // The advice about --default-search in yt-dlp's message is of no use to someone at korvane's
    // window, so the status is cut to the cause.
    EXPECT_EQ(app.status_line(), "Download failed: 'nonsense' is not a valid URL");
    EXPECT_NE(app.shown_log().text.find("--default-search"), std::string::npos)
        << "the log keeps every line";
}

TEST_F(DownloadEndToEnd, CancelEndsTheWholeTree) {
    App app = make_app();
    app.edit_settings().url = server_->url("/slow/big.mp4");
    app.queue_links();
    // Waits for signs in the log that yt-dlp has begun to write the file. Cancelling sooner could
    // hit the job before there was any process to end.
    run_frames(app, [](const App& a) {
        return a.shown_log().text.find("[download] ") != std::string::npos &&
               a.shown_log().text.find("Destination") != std::string::npos;
    });
    // run_frames also returns when the download has ended, so these two checks make sure that
    // there is something to cancel. Without them the empty process list below would prove nothing.
    ASSERT_TRUE(app.is_downloading()) << app.shown_log().text;
    ASSERT_FALSE(our_processes().empty());

    app.cancel_all();
    EXPECT_EQ(app.status_line(), "Cancelling download...");
    app.cancel_all();  // a second press does nothing more
    EXPECT_EQ(app.status_line(), "Cancelling download...");
    // The cancel is a request: the status changes at once, but the job ends in a later frame, and
    // its processes must be gone by then.
    run_frames(app);
    EXPECT_EQ(app.status_line(), "Download cancelled.") << app.shown_log().text;
    EXPECT_TRUE(our_processes().empty());
    EXPECT_FALSE(std::filesystem::exists(out_dir() / "big.mp4"));
}

// Closing the window in the middle of a download ends yt-dlp and returns; the partial file
// stays, so that the same URL resumes next time.
TEST_F(DownloadEndToEnd, ClosingTheWindowEndsTheDownloadAndKeepsThePartFile) {
    App app = make_app();
    app.edit_settings().url = server_->url("/slow/big.mp4");
    app.queue_links();
    run_frames(app, [](const App& a) {
        return a.shown_log().text.find("[download] ") != std::string::npos &&
               a.shown_log().text.find("Destination") != std::string::npos;
    });
    ASSERT_TRUE(app.is_downloading()) << app.shown_log().text;
    ASSERT_FALSE(our_processes().empty());

    // No frames are run after this call, so shut_down itself has to end the job and take in its
    // result before it returns.
    app.shut_down();
    EXPECT_FALSE(app.is_downloading());
    EXPECT_EQ(app.status_line(), "Download cancelled.") << app.shown_log().text;
    EXPECT_TRUE(our_processes().empty());
    EXPECT_TRUE(std::filesystem::exists(out_dir() / "big.mp4.part")) << app.shown_log().text;
    EXPECT_FALSE(std::filesystem::exists(out_dir() / "big.mp4"));
}

// White space separates links: "--exec=touch hacked" is two items, and neither is an option.
TEST_F(DownloadEndToEnd, UrlStartingWithDashIsNotAnOption) {
    App app = make_app();
    for (const char* url : {"--version", "--exec=touch hacked"}) {
        app.edit_settings().url = url;
        // The queue keeps the rows of the earlier text, so the checks start at the first new one.
        // "--version" gives one row and "--exec=touch hacked" two, three in all.
        const std::size_t first = app.queue().size();
        app.queue_links();
        run_frames(app);
        ASSERT_GT(app.queue().size(), first);
        for (std::size_t i = first; i < app.queue().size(); ++i) {
            const QueueItem& item = app.queue()[i];
            EXPECT_EQ(item_status(item, Language::English),
                      "Download failed: '" + item.url + "' is not a valid URL");
            // Matches a line that is nothing but a date such as 2023.03.04, which is what yt-dlp
            // prints when it takes --version as an option.
            EXPECT_FALSE(std::regex_search(item.activity.log.text,
                                           std::regex(R"((^|\n)\d{4}\.\d{2}\.\d{2}(\n|$))")))
                << "yt-dlp printed its version:\n"
                << item.activity.log.text;
            EXPECT_NE(item.activity.log.text.find(item.url), std::string::npos)
                << item.activity.log.text;
        }
    }
    EXPECT_EQ(app.queue().size(), 3u);
    // The file that "touch hacked" would leave in the working directory if the text were run as a
    // command.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "hacked"));
}

TEST_F(DownloadEndToEnd, JobLinesStayInTheLanguageOfTheStart) {
    App app = make_app();
    app.edit_settings().language = Language::Japanese;
    app.edit_settings().url = server_->url("/clip.mp4");
    app.queue_links();
    // Changed before a frame has run. The job took its language when it was queued, so its log
    // stays Japanese, while the status is worded in the language set when it is asked for.
    app.edit_settings().language = Language::English;
    run_frames(app);
    const auto lines = log_lines(app);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "yt-dlp の利用可能性を確認しています...");
    EXPECT_EQ(lines[1], "yt-dlp を使用しています: " + (tools_dir() / "yt-dlp").string());
    EXPECT_EQ(app.status_line(), "Download complete: clip.mp4");
}

TEST_F(DownloadEndToEnd, FolderThatCannotBeMadeStopsBeforeYtDlp) {
    // A plain file where a folder is needed: nothing can be made below it, not even by root, so
    // the test does not depend on permissions.
    test::write_file(dir_ / "file", "x");
    App app = make_app();
    app.edit_settings().output_directory = (dir_ / "file" / "sub").string();
    app.edit_settings().url = server_->url("/clip.mp4");
    app.queue_links();
    run_frames(app);
    // The status in the system's words; the log keeps the error's number.
    EXPECT_EQ(app.status_line(),
              "Download failed: Failed to create output folder: Not a directory");
    // The check for yt-dlp, the path in use and the error: a fourth line would mean that yt-dlp
    // had run.
    EXPECT_EQ(log_lines(app).size(), 3u) << app.shown_log().text;
    EXPECT_TRUE(app.shown_log().text.ends_with("Not a directory (os error 20)"))
        << app.shown_log().text;
}

// A yt-dlp that is there but whose interpreter is not (the zip application without python3)
// names what to install instead of "No such file or directory".
TEST_F(DownloadEndToEnd, YtDlpWhoseInterpreterIsMissingNamesIt) {
    // Three ways to name an interpreter: looked up by env, looked up by env -S with an argument
    // after it, and given as a path. The message must name what would be installed, so "-S" and
    // "-u" are left out, while a direct path is kept whole.
    struct Case {
        const char* first_line;
        const char* program;
    };
    for (const Case& c :
         {Case{"#!/usr/bin/env korvane-no-such-python3", "korvane-no-such-python3"},
          Case{"#!/usr/bin/env -S korvane-no-such-python3 -u", "korvane-no-such-python3"},
          Case{"#!/no/such/folder/python3", "/no/such/folder/python3"}}) {
        SCOPED_TRACE(c.first_line);
        const auto yt_dlp = tools_dir() / "yt-dlp";
        // Replaces the copy from SetUp; make_app leaves the tool folder's yt-dlp as it is.
        test::write_file(yt_dlp, std::string(c.first_line) + "\nprint('never')\n");
        std::filesystem::permissions(yt_dlp, std::filesystem::perms::owner_all);
        App app = make_app();
        app.edit_settings().url = server_->url("/clip.mp4");
        app.queue_links();
        run_frames(app);
        EXPECT_EQ(app.status_line(), "Download failed: yt-dlp could not start: it runs with " +
                                         std::string(c.program) +
                                         ", which is not installed. Install " + c.program +
                                         " with your system's package manager and try again.");
    }
}

TEST_F(DownloadEndToEnd, MissingYtDlpThatCannotBeFetched) {
    // The App now has to fetch yt-dlp, and the release address it was given is a loopback port
    // that refuses the connection.
    std::filesystem::remove(tools_dir() / "yt-dlp");
    App app = make_app();
    app.edit_settings().url = server_->url("/clip.mp4");
    app.queue_links();
    run_frames(app);
    // What is missing, why, and what to do.
    EXPECT_EQ(app.status_line(),
              "Download failed: yt-dlp is missing and could not be downloaded: Could not reach "
              "127.0.0.1: the connection was refused. Connect to the internet and press "
              "\"Install/update tools\", or put " +
                  tool_file_name(Tool::YtDlp) + " in korvane's folder.");
    // A single line: the job ends before it can name a yt-dlp in use, and the reason stands in the
    // status.
    EXPECT_EQ(app.shown_log().text, "Checking yt-dlp availability...");
    EXPECT_FALSE(std::filesystem::exists(tools_dir() / "yt-dlp"));
}

TEST_F(DownloadEndToEnd, ValidationComesBeforeAnything) {
    App app = make_app();
    // A line of the test's own, to show that a refused start does not clear the log.
    app.append_log("kept");
    // Both fields are blank here, and the link is the one complained of, so it is checked first.
    // Blank means white space too, as the next pair shows for the folder.
    app.edit_settings().url = " \t ";
    app.edit_settings().output_directory = "";
    app.queue_links();
    EXPECT_EQ(app.status_line(), "Please enter a video URL.");
    app.edit_settings().url = "x";
    app.edit_settings().output_directory = "  ";
    app.queue_links();
    EXPECT_EQ(app.status_line(), "Please choose an output folder.");
    EXPECT_FALSE(app.is_downloading());
    EXPECT_FALSE(app.is_installing());
    EXPECT_EQ(app.shown_log().text, "kept");
    // Settings are saved when a download starts, so a refused one must leave no file.
    EXPECT_FALSE(std::filesystem::exists(tools_dir() / "config.json"));
    app.cancel_all();  // idle: nothing changes
    EXPECT_EQ(app.status_line(), "Please choose an output folder.");
}

// Five links in one paste, two at once: a feed of three, a 404, and three files. Every good one
// lands, the 404's row says why, and the feed's row counts its items.
TEST_F(DownloadEndToEnd, QueueOfFiveLinksTwoAtOnce) {
    for (const char* name : {"one", "two", "three", "solo"})
        std::filesystem::copy_file(media_dir() / "clip.mp4",
                                   media_dir() / (std::string(name) + ".mp4"));
    {
        // The block closes the stream, so the whole feed is on disk before the server is asked for
        // it.
        std::ofstream feed(media_dir() / "three.rss", std::ios::binary);
        feed << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                "<title>three</title>\n";
        for (const char* name : {"one", "two", "three"})
            feed << "<item><title>" << name << "</title><enclosure url=\""
                 << server_->url("/" + std::string(name) + ".mp4")
                 << "\" type=\"video/mp4\"/></item>\n";
        feed << "</channel></rss>\n";
    }
    App app = make_app();
    app.edit_settings().downloads_at_once = 2;
    // Separated in every way a paste may bring: a newline, two spaces, a line end with a blank
    // line after it, and quotes around one link. The blank line must not become a row, nor the
    // quotes part of a link.
    app.edit_settings().url = server_->url("/clip.mp4") + "\n" + server_->url("/missing.mp4") +
                              "  " + server_->url("/three.rss") + "\r\n\n\"" +
                              server_->url("/solo.mp4") + "\" " +
                              server_->url("/%E5%8B%95%E7%94%BB%E3%83%86%E3%82%B9%E3%83%88.mp4");
    app.queue_links();
    ASSERT_EQ(app.queue().size(), 5u);
    // Two jobs are started by queue_links itself, before any frame; the other three wait for a
    // free place.
    EXPECT_EQ(app.running_count(), 2u) << "two at once";
    EXPECT_EQ(app.unfinished_count(), 5u);
    // Sampled in each frame up to the end, since the callback returns false and so stops nothing.
    // A third job started as an earlier one ends would show here.
    std::size_t most_at_once = 0;
    run_frames(app, [&most_at_once](const App& a) {
        most_at_once = std::max(most_at_once, a.running_count());
        return false;
    });
    EXPECT_EQ(most_at_once, 2u);

    std::vector<std::string> states;
    for (const QueueItem& item : app.queue())
        states.push_back(item_status(item, Language::English));
    // The rows stay in the order of the paste, whatever the order in which they finish.
    EXPECT_EQ(states, (std::vector<std::string>{
                          "Download complete: clip.mp4",
                          "Download failed: The page or file was not found (HTTP 404). Check "
                          "the link.",
                          "Download complete: all 3 items.", "Download complete: solo.mp4",
                          "Download complete: " + std::string(kJapaneseName) + ".mp4"}));
    EXPECT_EQ(item_title(app.queue()[0]), "clip");
    // No title was ever learned for the failed link, so its row shows the link itself.
    EXPECT_EQ(item_title(app.queue()[1]), server_->url("/missing.mp4")) << "never named";
    EXPECT_EQ(item_title(app.queue()[4]), kJapaneseName);
    EXPECT_EQ(app.queue()[2].report.list.videos, 3u);
    EXPECT_EQ(app.unfinished_count(), 0u) << "none running or waiting";
    for (const char* name : {"clip", "one", "two", "three", "solo"})
        EXPECT_TRUE(std::filesystem::is_regular_file(out_dir() / (std::string(name) + ".mp4")))
            << name;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(out_dir() / (std::string(kJapaneseName) + ".mp4")));
    // Each row has its own log: the 404's lines are in its row only.
    // (Its words, not the number alone: a test folder's name may hold it.)
    EXPECT_NE(app.queue()[1].activity.log.text.find("HTTP Error 404"), std::string::npos)
        << app.queue()[1].activity.log.text;
    EXPECT_EQ(app.queue()[0].activity.log.text.find("HTTP Error 404"), std::string::npos)
        << app.queue()[0].activity.log.text;
    // What is left for next time: the failed row alone.
    app.queue_store().wait();
    // Read after the wait above, so that the last write of the queue is in the file. The four
    // completed rows are not kept.
    const auto kept = parse_queue(test::read_file(tools_dir() / "queue.json"));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front().url, server_->url("/missing.mp4"));
    EXPECT_EQ(kept->front().state, ItemState::Failed);
}

// One running row is cancelled while the other goes on downloading.
TEST_F(DownloadEndToEnd, CancellingOneRowLeavesTheOtherRunning) {
    std::filesystem::copy_file(media_dir() / "big.mp4", media_dir() / "big2.mp4");
    App app = make_app();
    app.edit_settings().url = server_->url("/slow/big.mp4") + " " + server_->url("/slow/big2.mp4");
    app.queue_links();
    ASSERT_EQ(app.running_count(), 2u);
    // True when every row has received something. Both have to be fetching before one is
    // cancelled, or the other could not be seen to go on.
    const auto both_fetching = [](const App& a) {
        return std::ranges::all_of(
            a.queue(), [](const QueueItem& item) { return item.activity.progress > 0; });
    };
    run_frames(app, both_fetching);
    ASSERT_TRUE(both_fetching(app));
    // Kept as an id, which is what cancel_item takes and what finds the row again in later frames.
    const ItemId first = app.queue()[0].id;
    app.cancel_item(first);
    run_frames(app, [first](const App& a) {
        // The cancelled row stays in the queue, so the search finds it and its result can be used
        // directly.
        return std::ranges::find(a.queue(), first, &QueueItem::id)->state == ItemState::Cancelled;
    });
    ASSERT_EQ(app.queue()[0].state, ItemState::Cancelled);
    EXPECT_EQ(app.queue()[1].state, ItemState::Running);
    EXPECT_TRUE(app.is_downloading());
    // The other one goes on: more of it arrives after the cancel.
    const float before = app.queue()[1].activity.progress;
    // Progress above the value from after the cancel can come only from data that arrived later.
    run_frames(app, [before](const App& a) { return a.queue()[1].activity.progress > before; });
    EXPECT_GT(app.queue()[1].activity.progress, before);
    // Cancelling keeps the partial file.
    EXPECT_TRUE(std::filesystem::exists(out_dir() / "big.mp4.part"));
    app.cancel_all();
    run_frames(app);
    EXPECT_EQ(app.queue()[1].state, ItemState::Cancelled);
    EXPECT_TRUE(our_processes().empty());
}

// The program ends without a word in the middle of a download (as under kill -9): queue.json
// still holds the item, and the next start takes it up again from its .part file.
TEST_F(DownloadEndToEnd, NextStartResumesWhatWasRunning) {
    const auto part = out_dir() / "big.mp4.part";
    {
        App app = make_app();
        app.edit_settings().url = server_->url("/slow/big.mp4");
        app.queue_links();
        run_frames(app, [&part](const App&) {
            std::error_code error;
            // On failure file_size returns the largest value of its type, which is above 8192 as
            // well. The error is therefore checked too, or a file not yet made would end the wait.
            return std::filesystem::file_size(part, error) > 8192 && !error;
        });
        ASSERT_TRUE(app.is_downloading());
        // Gone without a chance to tidy up: the process tree ends, nothing is drained.
        app.cancel_item(app.queue().front().id);
        // Watches the processes instead of running frames. A frame would take in the cancelled
        // result and write it to queue.json, and the row would no longer be there as one that was
        // running.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!our_processes().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(our_processes().empty());
    }
    // Measured when no process is left to write, so the size is final: with 20000 bytes on disk,
    // the log below must say "Resuming download at byte 20000".
    const auto kept = std::filesystem::file_size(part);
    App again = make_app();
    // The new App reads queue.json from the same tool folder. The row that was running comes back
    // as waiting, since no job belongs to it yet.
    ASSERT_EQ(again.queue().size(), 1u);
    EXPECT_EQ(again.queue()[0].state, ItemState::Waiting);
    again.drain_job_events();  // the first frame starts it
    ASSERT_TRUE(again.is_downloading());
    run_frames(again, [](const App& a) {
        return a.queue()[0].activity.log.text.find("Resuming download at byte") !=
               std::string::npos;
    });
    EXPECT_NE(again.queue()[0].activity.log.text.find("Resuming download at byte " +
                                                      std::to_string(kept)),
              std::string::npos)
        << again.queue()[0].activity.log.text;
    // The resumed download has shown what it should, so it is ended here rather than fetched
    // slowly to its end.
    again.cancel_all();
    run_frames(again);
}

}  // namespace
}  // namespace korvane
