// Downloads through the App with Debian's yt-dlp and a local HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "support/job_error.h"
#include "support/media_server.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The UTF-8 bytes are spelled out as escapes: five characters of three bytes each, 15 bytes in
// all. JapaneseTitleReadsAsJapanese asks for the same 15 bytes percent-encoded, so the two
// spellings must change together.
constexpr const char* kJapaneseName =
    "\xE5\x8B\x95\xE7\x94\xBB\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // 動画テスト

// The command goes through the shell, which the redirection in SetUp needs and which is why the
// callers put paths in single quotes. 0 means success; any other value is the raw status of
// std::system, not a plain exit code.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Gives each test its own folder tree, with a copy of yt-dlp in tools and generated videos in
// media, and a local server for those videos. Most tests build an App with make_app, start a
// download and let run_frames play the part of the window's frame loop; then they compare status,
// log and files on disk. our_processes looks from outside the App for what is still running.
class DownloadEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tools_dir());
        // The copy puts our tool folder into yt-dlp's command line, which is what our_processes
        // searches for.
        std::filesystem::copy_file(KORVANE_YT_DLP, tools_dir() / "yt-dlp");
        std::filesystem::create_directories(media_dir());
        // Two seconds at 10 frames a second make a 20-frame clip, small enough to download
        // quickly. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(run(std::string(KORVANE_FFMPEG) +
                      " -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -t 2"
                      " -pix_fmt yuv420p '" +
                      (media_dir() / "clip.mp4").string() + "'"),
                  0);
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
    // SetUp does not create this folder, so every download that succeeds into it also shows that
    // the job makes its own output folder.
    std::filesystem::path out_dir() const { return dir_ / "out"; }

    App make_app() {
        AppServices services;
        services.tools.directory = tools_dir();
        // Nothing may be fetched from outside: a closed local port stands in for the release host.
        for (ReleaseSource* source : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                                      &services.tools.sources.ffmpeg}) {
            // MissingYtDlpThatCannotBeFetched expects this host and the refused connection in its
            // status text, so a change here must be matched there.
            source->url = "https://127.0.0.1:1/asset";
            source->checksum_url = "https://127.0.0.1:1/sums";
        }
        App app(std::move(services));
        app.output_directory = out_dir().string();
        return app;
    }

    // Runs frames until the job has finished or until stop says so.
    static void run_frames(App& app, const std::function<bool(const App&)>& stop = {},
                           std::chrono::seconds limit = 120s) {
        // The steady clock keeps the limit right even when the system time is changed during a
        // run.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (app.is_downloading && std::chrono::steady_clock::now() < deadline) {
            // What the job sends reaches status, log and progress here, so without this call
            // is_downloading would stay true until the limit.
            app.drain_download_events();
            // Asked after draining, so stop sees the newest log. This return skips the assertion
            // below, and a download may also finish before stop ever holds: callers that need it
            // running must check is_downloading themselves.
            if (stop && stop(app)) return;
            std::this_thread::sleep_for(10ms);
        }
        // A fatal assertion leaves only this function; the calling test goes on with its own
        // checks.
        ASSERT_FALSE(app.is_downloading) << "no Finished within the time limit; log:\n" << app.log;
    }

    // A newline at the end of the log adds no empty line: "a\nb\n" gives two lines, as does
    // "a\nb".
    static std::vector<std::string> log_lines(const App& app) {
        std::vector<std::string> lines;
        std::istringstream in(app.log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Processes whose command line mentions our tool folder.
    std::vector<int> our_processes() const {
        std::vector<int> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Only the all-digit names in /proc are process ids; the others, such as "self" or
            // "meminfo", are passed over.
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            // The arguments are separated by NUL bytes, so the file is read whole rather than as
            // text lines. A process that has ended meanwhile reads as empty and does not match.
            const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
            if (cmdline.find(tools_dir().string()) != std::string::npos)
                found.push_back(std::stoi(name));
        }
        return found;
    }

    // Members are destroyed in reverse order, so declaring the folder first means the server goes
    // before the folder it serves from.
    test::TempDir dir_;
    std::unique_ptr<test::MediaServer> server_;
};

TEST_F(DownloadEndToEnd, CompletesIntoNewFolders) {
    App app = make_app();
    app.output_directory = (out_dir() / "a" / "b").string() + "/";
    // The spaces around the URL are deliberate: the download must succeed in spite of them.
    app.url = "  " + server_->url("/clip.mp4") + " ";
    app.start_download();
    EXPECT_EQ(app.status, "Preparing download...");
    EXPECT_TRUE(app.is_downloading);
    run_frames(app);

    EXPECT_EQ(app.status, "Download complete.") << app.log;
    EXPECT_EQ(app.progress, 1.0f);
    EXPECT_TRUE(std::filesystem::is_regular_file(out_dir() / "a" / "b" / "clip.mp4")) << app.log;
    const auto lines = log_lines(app);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Checking yt-dlp availability...");
    EXPECT_EQ(lines[1], "Using yt-dlp at " + (tools_dir() / "yt-dlp").string());
    EXPECT_NE(app.log.find("[download] 100"), std::string::npos) << app.log;
    EXPECT_EQ(load_config(tools_dir() / "config.json").last_url, app.url) << "saved at the start";
}

// Folder names that yt-dlp would read as template fields unless escaped, and a trailing
// backslash, which on Linux is part of the name: the file lands in exactly that folder.
TEST_F(DownloadEndToEnd, FolderNamesAreTakenLiterally) {
    for (const char* name :
         {"50% off", "100%(id)s", "a%%b", "%", "%(title)s.%(ext)s", "back\\", "%%(id)s%"}) {
        SCOPED_TRACE(name);
        // Each name starts without an output folder, so the listing below holds only what this
        // round made.
        std::filesystem::remove_all(out_dir());
        App app = make_app();
        app.output_directory = (out_dir() / name).string();
        app.url = server_->url("/clip.mp4");
        app.start_download();
        run_frames(app);
        EXPECT_EQ(app.status, "Download complete.") << app.log;
        EXPECT_TRUE(std::filesystem::is_regular_file(out_dir() / name / "clip.mp4")) << app.log;
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out_dir()))
            made.push_back(std::filesystem::relative(entry.path(), out_dir()).string());
        std::ranges::sort(made);
        // The whole listing is compared, not just the expected file: a name expanded as a template
        // would show up as another entry, and so would a leftover partial file. The folder sorts
        // first because its name is a prefix of the file's path.
        EXPECT_EQ(made, (std::vector<std::string>{name, std::string(name) + "/clip.mp4"}));
    }
}

TEST_F(DownloadEndToEnd, JobSendsProgressAndFinishesLast) {
    auto [tx, rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    ToolContext tools;
    tools.directory = tools_dir();
    // The job runs on this thread, without an App, and its events wait in the channel until it
    // returns. cancel_tx stays open but sends nothing, so no cancel is requested.
    run_download_job(DownloadJob{
        std::move(tx), std::move(cancel_rx), server_->url("/slow/clip.mp4"), out_dir().string(),
        build_format_selector("best", "mp4", false), std::nullopt, Language::English, tools});
    std::vector<DownloadEvent> events;
    while (auto e = rx.try_recv())
        events.push_back(std::move(*e));
    ASSERT_FALSE(events.empty());
    int progress = 0, finished = 0;
    for (const auto& e : events) {
        progress += std::holds_alternative<DownloadEvent::Progress>(e.kind);
        finished += std::holds_alternative<DownloadEvent::Finished>(e.kind);
    }
    EXPECT_GT(progress, 0);
    EXPECT_EQ(finished, 1);
    // std::get throws on another alternative, so the kind must be certain before the next line
    // reads the result.
    ASSERT_TRUE(std::holds_alternative<DownloadEvent::Finished>(events.back().kind));
    EXPECT_TRUE(std::get<DownloadEvent::Finished>(events.back().kind).result);
}

TEST_F(DownloadEndToEnd, JapaneseTitleReadsAsJapanese) {
    App app = make_app();
    app.url = server_->url("/%E5%8B%95%E7%94%BB%E3%83%86%E3%82%B9%E3%83%88.mp4");
    app.start_download();
    run_frames(app);
    EXPECT_EQ(app.status, "Download complete.") << app.log;
    EXPECT_TRUE(std::filesystem::exists(out_dir() / (std::string(kJapaneseName) + ".mp4")));
    // The log must hold the decoded name too: bytes taken one by one as U+0080..U+00FF would not
    // match it.
    EXPECT_NE(app.log.find(std::string(kJapaneseName) + ".mp4"), std::string::npos) << app.log;
}

TEST_F(DownloadEndToEnd, MissingPageFails) {
    App app = make_app();
    app.url = server_->url("/missing.mp4");
    app.start_download();
    run_frames(app);
    // The status carries the cause without the "ERROR:" prefix, while the log keeps that prefix.
    EXPECT_EQ(app.status,
              "Download failed: [generic] Unable to download webpage: HTTP Error 404: "
              "Not Found");
    EXPECT_NE(app.log.find("ERROR:"), std::string::npos) << app.log;
    EXPECT_NE(app.log.find("404"), std::string::npos) << app.log;
}

TEST_F(DownloadEndToEnd, NonsenseUrlNamesItsCause) {
    App app = make_app();
    app.url = "nonsense";
    app.start_download();
    run_frames(app);
    EXPECT_EQ(app.status, "Download failed: [generic] 'nonsense' is not a valid URL");
    EXPECT_NE(app.log.find("--default-search"), std::string::npos) << "the log keeps every line";
}

TEST_F(DownloadEndToEnd, CancelEndsTheWholeTree) {
    App app = make_app();
    app.url = server_->url("/slow/big.mp4");
    app.start_download();
    run_frames(app, [](const App& a) {
        return a.log.find("[download] ") != std::string::npos &&
               a.log.find("Destination") != std::string::npos;
    });
    ASSERT_TRUE(app.is_downloading) << app.log;
    // Shows that the search does find a running yt-dlp; otherwise the empty result after the
    // cancel would prove nothing.
    ASSERT_FALSE(our_processes().empty());

    app.cancel_download();
    EXPECT_EQ(app.status, "Cancelling download...");
    // A value the App would not write itself, so any change of status by the second cancel shows.
    app.status = "marker";
    app.cancel_download();  // a second press does nothing
    EXPECT_EQ(app.status, "marker");
    run_frames(app);
    EXPECT_EQ(app.status, "Download cancelled.") << app.log;
    EXPECT_TRUE(our_processes().empty());
    EXPECT_FALSE(std::filesystem::exists(out_dir() / "big.mp4"));
}

// Closing the window in the middle of a download ends yt-dlp and returns; the partial file
// stays, so that the same URL resumes next time.
TEST_F(DownloadEndToEnd, ClosingTheWindowEndsTheDownloadAndKeepsThePartFile) {
    App app = make_app();
    app.url = server_->url("/slow/big.mp4");
    app.start_download();
    run_frames(app, [](const App& a) {
        return a.log.find("[download] ") != std::string::npos &&
               a.log.find("Destination") != std::string::npos;
    });
    ASSERT_TRUE(app.is_downloading) << app.log;
    ASSERT_FALSE(our_processes().empty());

    // No frames are run afterwards, so shut_down itself must wait for the end of the download and
    // bring status and is_downloading up to date.
    app.shut_down();
    EXPECT_FALSE(app.is_downloading);
    EXPECT_EQ(app.status, "Download cancelled.") << app.log;
    EXPECT_TRUE(our_processes().empty());
    EXPECT_TRUE(std::filesystem::exists(out_dir() / "big.mp4.part")) << app.log;
    EXPECT_FALSE(std::filesystem::exists(out_dir() / "big.mp4"));
}

TEST_F(DownloadEndToEnd, UrlStartingWithDashIsNotAnOption) {
    App app = make_app();
    // Both are real yt-dlp options. Read as options, the first would print a version and the
    // second would name a command to run; as URLs, both are merely invalid.
    for (const char* url : {"--version", "--exec=touch hacked"}) {
        app.url = url;
        app.start_download();
        run_frames(app);
        EXPECT_EQ(app.status,
                  "Download failed: [generic] '" + std::string(url) + "' is not a valid URL");
        // Matches a line holding nothing but a date-like version: "2025.01.15" alone counts, the
        // same text inside a longer line does not.
        EXPECT_FALSE(std::regex_search(app.log, std::regex(R"((^|\n)\d{4}\.\d{2}\.\d{2}(\n|$))")))
            << "yt-dlp printed its version:\n"
            << app.log;
        EXPECT_NE(app.log.find(url), std::string::npos) << app.log;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "hacked"));
}

TEST_F(DownloadEndToEnd, JobLinesStayInTheLanguageOfTheStart) {
    App app = make_app();
    app.language = Language::Japanese;
    app.url = server_->url("/clip.mp4");
    app.start_download();
    // Switched after the start but before any event is drained: the job's lines stay Japanese,
    // while the final status, worded on arrival, follows the new language.
    app.language = Language::English;
    run_frames(app);
    const auto lines = log_lines(app);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "yt-dlp の利用可能性を確認しています...");
    EXPECT_EQ(lines[1], "yt-dlp を使用しています: " + (tools_dir() / "yt-dlp").string());
    EXPECT_EQ(app.status, "Download complete.");
}

TEST_F(DownloadEndToEnd, FolderThatCannotBeMadeStopsBeforeYtDlp) {
    // A regular file stands where a parent folder is needed, so creating "sub" fails with ENOTDIR,
    // which is error 20 on Linux.
    test::write_file(dir_ / "file", "x");
    App app = make_app();
    app.output_directory = (dir_ / "file" / "sub").string();
    app.url = server_->url("/clip.mp4");
    app.start_download();
    run_frames(app);
    EXPECT_EQ(app.status,
              "Download failed: Failed to create output folder: Not a directory (os error 20)");
    // The two lines are the check for yt-dlp and the path in use; a third would mean yt-dlp had
    // already been run.
    EXPECT_EQ(log_lines(app).size(), 2u) << app.log;
}

TEST_F(DownloadEndToEnd, MissingYtDlpThatCannotBeFetched) {
    std::filesystem::remove(tools_dir() / "yt-dlp");
    App app = make_app();
    app.url = server_->url("/clip.mp4");
    app.start_download();
    run_frames(app);
    EXPECT_EQ(app.status, "Download failed: Could not reach 127.0.0.1: the connection was refused");
    // Comparing the whole log shows that the job stopped before announcing a yt-dlp to use.
    EXPECT_EQ(app.log, "Checking yt-dlp availability...");
    EXPECT_FALSE(std::filesystem::exists(tools_dir() / "yt-dlp"));
}

TEST_F(DownloadEndToEnd, ValidationComesBeforeAnything) {
    App app = make_app();
    app.log = "kept";
    // With both fields blank, the URL is the one reported, which fixes the order of the two
    // checks.
    app.url = " \t ";
    app.output_directory = "";
    app.start_download();
    EXPECT_EQ(app.status, "Please enter a video URL.");
    // Any text that is not blank passes this check; whether it is a valid URL is left to yt-dlp,
    // as NonsenseUrlNamesItsCause shows.
    app.url = "x";
    app.output_directory = "  ";
    app.start_download();
    EXPECT_EQ(app.status, "Please choose an output folder.");
    EXPECT_FALSE(app.is_downloading);
    EXPECT_FALSE(app.download_events);
    EXPECT_EQ(app.log, "kept");
    // Settings are saved when a download starts, so a refused start must leave no config file.
    EXPECT_FALSE(std::filesystem::exists(tools_dir() / "config.json"));
    app.cancel_download();  // idle: nothing changes
    EXPECT_EQ(app.status, "Please choose an output folder.");
}

}  // namespace
}  // namespace korvane
