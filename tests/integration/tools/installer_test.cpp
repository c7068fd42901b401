// The "Install/update tools" run: which tools are installed or updated, the lines it
// reports, and what the App shows.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "release_host.h"
#include "support/job_error.h"
#include "support/tool_runs.h"
#include "tools/installer.h"
#include "tools/locations.h"

namespace korvane {
namespace {

using test::install_all_tools;
using test::read_file;
using test::run_in;
using test::write_file;

// Expected paths, report lines and folder listings are built from these names, so they follow
// whatever tool_file_name returns.
const std::string kYtDlp = tool_file_name(Tool::YtDlp);
const std::string kDeno = tool_file_name(Tool::Deno);
const std::string kFfmpeg = tool_file_name(Tool::Ffmpeg);
const std::string kFfprobe = tool_file_name(Tool::Ffprobe);

// gtest builds a fresh fixture for every test, so each one has its own server, port and folders.
// Members are destroyed in reverse order: the two folders go first, then the host, whose
// destructor stops the server. An App made in a test body is gone before any of them.
struct InstallerTest : testing::Test {
    test::ReleaseHost host;
    test::TempDir work;
    test::TempDir tools;

    // Publishes a release of every tool on the host.
    void publish_releases() {
        std::filesystem::create_directories(work / "pkg" / "ff" / "bin");
        write_file(work / "pkg" / kDeno, "new deno");
        write_file(work / "pkg" / "ff" / "bin" / kFfmpeg, "new ffmpeg");
        write_file(work / "pkg" / "ff" / "bin" / kFfprobe, "new ffprobe");
        // Both archives are written to work, one level above pkg, so neither packs itself. Deno
        // lies at the top of its zip, while the FFmpeg pair lies under ff/bin in the tarball. A
        // failed ASSERT_TRUE returns from this helper alone; the calling test still goes on.
        ASSERT_TRUE(run_in(work / "pkg",
                           "zip -q ../deno.zip " + kDeno + " && tar -cJf ../ffmpeg.tar.xz ff"));
        // publish also writes the matching .sha256 file, so publishing a name again replaces both
        // the bytes and the checksum.
        host.publish("yt-dlp-asset", "new yt-dlp");
        host.publish("deno.zip", read_file(work / "deno.zip"));
        host.publish("ffmpeg.tar.xz", read_file(work / "ffmpeg.tar.xz"));
    }

    // Takes the host's context and points the three download URLs at port 1 of the loopback
    // address, where the tests expect a refused connection. The checksum URLs and the nightly
    // source still point at the running host.
    ToolContext offline() const {
        ToolContext context = host.context(tools.path());
        // The list holds pointers because a list of the sources themselves would hold copies, and
        // the new URLs would be lost.
        for (ReleaseSource* s :
             {&context.sources.yt_dlp, &context.sources.deno, &context.sources.ffmpeg})
            s->url = "https://127.0.0.1:1/" + s->asset_name;
        return context;
    }

    std::string path(const std::string& name) const { return (tools / name).string(); }
    // The lines that close a run which was neither cancelled nor ended by a failed install. The
    // order matters to callers: index 2 is ffmpeg and the last is ffprobe.
    std::vector<std::string> summary() const {
        return {"yt-dlp path: " + path(kYtDlp), "deno path: " + path(kDeno),
                "ffmpeg path: " + path(kFfmpeg), "ffprobe path: " + path(kFfprobe)};
    }
    static std::vector<std::string> join(std::vector<std::string> a,
                                         const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    App make_app(ToolContext context) {
        AppServices services;
        services.tools = std::move(context);
        return App(std::move(services));
    }
    // Runs frames' worth of event handling until the install has finished; returns every
    // text the bar showed meanwhile. Gives up after two minutes, far beyond any bound here.
    static std::vector<std::string> finish(App& app) {
        std::vector<std::string> bar;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Each pass drains first and then reads the bar, so a text that comes and goes within one
        // drain is not recorded. Empty texts are skipped and a repeat of the last one is dropped:
        // readings of "", A, A, B, A give A, B, A.
        while (app.is_installing() && std::chrono::steady_clock::now() < give_up) {
            app.drain_job_events();
            if (!app.install_activity().bar_text.empty() &&
                (bar.empty() || bar.back() != app.install_activity().bar_text))
                bar.push_back(app.install_activity().bar_text);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop also ends at the deadline, so this tells a finished run from one given up on.
        // It does not stop the test.
        EXPECT_FALSE(app.is_installing()) << "the install never finished";
        return bar;
    }
    // The names in the tool folder, sorted.
    std::vector<std::string> folder() const {
        // Lists files and folders directly inside, without descending. Directory order is
        // unspecified, so the names are sorted to make whole listings comparable.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tools.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The tool folder holds no tools, so every step reads "Installing" and none reads "Updating".
TEST_F(InstallerTest, InstallsEverythingMissing) {
    publish_releases();
    App app = make_app(host.context(tools.path()));
    app.install_tools();
    finish(app);
    const std::vector<std::string> expected = {
        "Installing/updating local tools...", "Installing yt-dlp",
        "Installed yt-dlp: " + path(kYtDlp),  "Installing deno",
        "Installed deno: " + path(kDeno),     "Installing ffmpeg and ffprobe...",
        "Installed " + path(kFfmpeg),         "Installed " + path(kFfprobe)};
    std::string log;
    // The separator goes before every line but the first, so the expected log has no newline at
    // its end. Comparing the whole log also shows that the success status is not written to it,
    // while a failure or cancel status is.
    for (const auto& line : join(expected, summary()))
        log += (log.empty() ? "" : "\n") + line;
    EXPECT_EQ(app.log(), log);
    EXPECT_EQ(app.status(), "Tool install/update complete.");
    EXPECT_EQ(read_file(tools / kYtDlp), "new yt-dlp");
    EXPECT_EQ(read_file(tools / kDeno), "new deno");
    EXPECT_EQ(read_file(tools / kFfmpeg), "new ffmpeg");
    EXPECT_EQ(read_file(tools / kFfprobe), "new ffprobe");
}

// Runs the installer without an App, so the lines lack the opening "Installing/updating local
// tools..." that the App's log has.
TEST_F(InstallerTest, UpdatesEverythingPresent) {
    publish_releases();
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
        write_file(tools / name, "old");
    auto run = install_all_tools(Language::English, host.context(tools.path()));
    // The assertion guards the dereference of outcome on the next line and prints the error if
    // there is no result.
    ASSERT_TRUE(run.outcome) << run.outcome.error();
    EXPECT_TRUE(run.outcome->complete());
    EXPECT_EQ(run.lines,
              join({"Updating yt-dlp", "Updated yt-dlp: " + path(kYtDlp), "Updating deno",
                    "Updated deno: " + path(kDeno), "Updating ffmpeg and ffprobe...",
                    "Updated " + path(kFfmpeg), "Updated " + path(kFfprobe)},
                   summary()));
    EXPECT_EQ(read_file(tools / kYtDlp), "new yt-dlp");
    EXPECT_EQ(read_file(tools / kFfprobe), "new ffprobe");
}

// ffmpeg is there but ffprobe is not. The two are handled as one unit, so the run reports an
// install, and the old ffmpeg is replaced as well.
TEST_F(InstallerTest, HalfAPairIsInstalledAfresh) {
    publish_releases();
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg})
        write_file(tools / name, "old");
    auto run = install_all_tools(Language::English, host.context(tools.path()));
    ASSERT_TRUE(run.outcome) << run.outcome.error();
    // yt-dlp and deno take two lines each, indexes 0 to 3, so the pair's three lines are indexes 4
    // to 6; the end iterator at 7 is exclusive.
    EXPECT_EQ(
        std::vector<std::string>(run.lines.begin() + 4, run.lines.begin() + 7),
        (std::vector<std::string>{"Installing ffmpeg and ffprobe...", "Installed " + path(kFfmpeg),
                                  "Installed " + path(kFfprobe)}));
    EXPECT_EQ(read_file(tools / kFfmpeg), "new ffmpeg");
}

TEST_F(InstallerTest, FailedUpdatesAreLinesAndTheRunGoesOn) {
    // All tools must be present here: a failed update lets the run go on, while a failed install
    // of a missing tool ends it.
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
        write_file(tools / name, "old");
    App app = make_app(offline());
    app.install_tools();
    finish(app);
    const std::string error = "Could not reach 127.0.0.1: the connection was refused";
    // The three failures share one reason, so the status lists the tools together and gives the
    // reason once.
    EXPECT_EQ(app.status(), "Tool install/update failed: yt-dlp, deno, ffmpeg/ffprobe: " + error);
    EXPECT_NE(app.log().find("Failed to update yt-dlp: " + error + "\n"), std::string::npos)
        << app.log();
    EXPECT_NE(app.log().find("Failed to update deno: " + error + "\n"), std::string::npos)
        << app.log();
    EXPECT_NE(app.log().find("Failed to update ffmpeg/ffprobe: " + error + "\n"), std::string::npos)
        << app.log();
    const std::string last = summary().back();
    // The path lines are still written after failures, with ffmpeg and ffprobe last, and the
    // status closes the log.
    EXPECT_TRUE(app.log().ends_with(summary()[2] + "\n" + last + "\n" + app.status())) << app.log();
    EXPECT_EQ(read_file(tools / kYtDlp), "old");
}

// The status says what the run did: which updates went through and which failed, and why.
TEST_F(InstallerTest, TheStatusSaysWhatHappened) {
    publish_releases();
    enum class Broken { Deno, FfmpegChecksum, Everything };
    const std::string refused = "Could not reach 127.0.0.1: the connection was refused";
    // A SHA-256 digest is 64 hex digits, so this one is well formed and fails by its value, not by
    // its shape.
    const std::string wrong_sum(64, 'a');
    const std::string ffmpeg_url = host.context(tools.path()).sources.ffmpeg.url;
    // sha256sum writes the digest first and then the file name, so the first 64 characters are the
    // digest of the bytes really served.
    const std::string received_sum = read_file(host.root() / "ffmpeg.tar.xz.sha256").substr(0, 64);
    const std::string mismatch =
        "Checksum mismatch for " + ffmpeg_url + ": expected " + wrong_sum + ", got " + received_sum;
    // Written in sha256sum's own layout, digest, two spaces, name, and placed in the served folder
    // so that a source can use it as its checksum URL.
    write_file(host.root() / "wrong.sha256", wrong_sum + "  ffmpeg.tar.xz\n");
    const struct {
        const char* name;
        Language language;
        Broken broken;
        std::string status;
    } cases[] = {
        {"DenoUnreachable", Language::English, Broken::Deno,
         "Updated 2 of 3 tools; failed: deno: " + refused},
        {"FfmpegChecksumMismatch", Language::English, Broken::FfmpegChecksum,
         "Updated 2 of 3 tools; failed: ffmpeg/ffprobe: " + mismatch},
        {"FfmpegChecksumMismatchJapanese", Language::Japanese, Broken::FfmpegChecksum,
         "3 個のツールのうち 2 個を更新しました。失敗: ffmpeg/ffprobe: " + ffmpeg_url +
             " のチェックサムが一致しません: 公開値 " + wrong_sum + "、実際 " + received_sum},
        {"EveryHostFailingJapanese", Language::Japanese, Broken::Everything,
         "ツールのインストール/更新に失敗しました: yt-dlp, deno, ffmpeg/ffprobe: 127.0.0.1 "
         "に接続できませんでした: 接続を拒否されました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by all cases, so updates from the case before must be put back to
        // "old" for the checks at the end to mean anything.
        for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
            write_file(tools / name, "old");
        ToolContext context =
            c.broken == Broken::Everything ? offline() : host.context(tools.path());
        // One field is changed in an otherwise working context, so the other two tools still
        // update and the status counts 2 of 3.
        if (c.broken == Broken::Deno) context.sources.deno.url = offline().sources.deno.url;
        if (c.broken == Broken::FfmpegChecksum)
            context.sources.ffmpeg.checksum_url = host.url("/files/wrong.sha256");
        App app = make_app(context);
        // Set before the run starts, since the expected status is in this language.
        app.edit_settings().language = c.language;
        app.install_tools();
        finish(app);
        EXPECT_EQ(app.status(), c.status);
        EXPECT_TRUE(app.log().ends_with("\n" + app.status())) << app.log();
        // Deno is new only in the checksum cases, and ffmpeg only when Deno is the broken one.
        // With every host failing, both stay old.
        EXPECT_EQ(read_file(tools / kDeno),
                  c.broken == Broken::FfmpegChecksum ? "new deno" : "old");
        EXPECT_EQ(read_file(tools / kFfmpeg), c.broken == Broken::Deno ? "new ffmpeg" : "old");
    }
}

// The lines reach the log as the run goes, so the ones before the failure stay.
TEST_F(InstallerTest, AFailedInstallEndsTheRunAfterItsLines) {
    // Only yt-dlp is present. Its failed update becomes a line and the run goes on; deno is
    // missing, so its failed install ends the run.
    write_file(tools / kYtDlp, "old");
    App app = make_app(offline());
    app.append_log("earlier");
    app.install_tools();
    finish(app);
    const std::string error = "Could not reach 127.0.0.1: the connection was refused";
    EXPECT_EQ(app.status(), "Tool install/update failed: yt-dlp, deno: " + error);
    // The failed install gets no "Failed to" line of its own and no path lines follow: the status,
    // naming both tools, comes straight after "Installing deno".
    EXPECT_EQ(app.log(),
              "earlier\nInstalling/updating local tools...\nUpdating yt-dlp\n"
              "Failed to update yt-dlp: " +
                  error + "\nInstalling deno\n" + app.status());
    EXPECT_FALSE(tool_exists(tools / kFfmpeg)) << "later tools are not touched";
}

// The button's handler starts the run and returns; the window goes on while the host says
// nothing, and Cancel ends the run without touching the folder.
TEST_F(InstallerTest, InstallRunsBesideTheWindowAndCancelStopsIt) {
    publish_releases();
    write_file(tools / kYtDlp, "old");
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp = host.source("yt-dlp-asset", "/stall-head/");
    // Set after the source is assigned, as that replaces the limits with the host's 1.5 s. Five
    // minutes is longer than finish waits, so a timeout cannot pass for a working cancel.
    context.sources.yt_dlp.limits.timeout = std::chrono::minutes(5);
    App app = make_app(context);
    app.install_tools();
    EXPECT_TRUE(app.is_installing());
    EXPECT_EQ(app.status(), "Installing/updating local tools...");
    app.install_tools();  // a second press while it runs does nothing
    app.queue_links();    // nor does Download
    EXPECT_FALSE(app.is_downloading());

    // The run has begun talking to the host: its first line arrives.
    while (app.log().find("Updating yt-dlp") == std::string::npos)
        app.drain_job_events();
    app.cancel_install();
    // The status changes at once, before the run has ended. This text never reaches the log, as
    // the full comparison below shows.
    EXPECT_EQ(app.status(), "Cancelling tool install/update...");
    finish(app);
    EXPECT_EQ(app.status(), "Tool install/update cancelled.");
    EXPECT_EQ(
        app.log(),
        "Installing/updating local tools...\nUpdating yt-dlp\nTool install/update cancelled.");
    // Nothing was completed, so there is not even a tools.json, which the next test finds after
    // two finished tools.
    EXPECT_EQ(folder(), std::vector<std::string>{kYtDlp});
    EXPECT_EQ(read_file(tools / kYtDlp), "old");
}

// Cancel during FFmpeg's body: the tools already done stay, FFmpeg is not written, and no
// temporary file is left.
TEST_F(InstallerTest, CancelDuringABodyLeavesNoTemporaryFile) {
    publish_releases();
    ToolContext context = host.context(tools.path());
    context.sources.ffmpeg = host.source("ffmpeg.tar.xz", "/stall-body/");
    // The stall limit is raised here because the silence comes in the middle of the body; at the
    // usual 1.5 s the download could fail by itself before the cancel.
    context.sources.ffmpeg.limits.stall_limit = std::chrono::minutes(5);
    App app = make_app(context);
    app.install_tools();
    // This text shows that FFmpeg's download is under way, so yt-dlp and deno are done. The
    // is_installing check ends the loop if the run stops early without showing it.
    while (!app.install_activity().bar_text.starts_with("FFmpeg ") && app.is_installing())
        app.drain_job_events();
    app.cancel_install();
    finish(app);
    EXPECT_EQ(app.status(), "Tool install/update cancelled.");
    EXPECT_EQ(folder(), (std::vector<std::string>{kDeno, "tools.json", kYtDlp}));
    EXPECT_TRUE(
        app.log().ends_with("Installing ffmpeg and ffprobe...\n"
                            "Installed or updated before the cancel: yt-dlp, deno\n"
                            "Tool install/update cancelled."))
        << app.log();
}

// Cancel while a large member is being extracted (128 MiB of zeros, made at test time): the
// tool under way is not replaced, no temporary file stays, and the run ends cancelled. The
// cancel comes as the extraction's temporary file appears, as a user's would.
TEST_F(InstallerTest, CancelDuringExtractionReplacesNothing) {
    std::filesystem::create_directories(work / "big" / "ff" / "bin");
    // Zeros compress to small archives that download quickly yet take long to unpack, which leaves
    // time to cancel. ffprobe is kept tiny, so the large member is ffmpeg itself.
    ASSERT_TRUE(run_in(work / "big", "truncate -s 128M " + kDeno + " ff/bin/" + kFfmpeg +
                                         " && printf probe > ff/bin/" + kFfprobe +
                                         " && zip -q ../big-deno.zip " + kDeno +
                                         " && tar -cf - ff | xz -0 > ../big-ffmpeg.tar.xz"));
    const struct {
        const char* name;
        Tool tool;  // whose extraction is cancelled; the other release is a small one
        std::string last_line;
    } cases[] = {
        {"Deno", Tool::Deno, "Updating deno"},
        {"Ffmpeg", Tool::Ffmpeg, "Updating ffmpeg and ffprobe..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the small releases back for each case; otherwise the large deno.zip from the first
        // would still be served in the second.
        publish_releases();
        if (c.tool == Tool::Deno) host.publish("deno.zip", read_file(work / "big-deno.zip"));
        if (c.tool == Tool::Ffmpeg)
            host.publish("ffmpeg.tar.xz", read_file(work / "big-ffmpeg.tar.xz"));
        for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
            write_file(tools / name, "old");
        const std::string temporary = "." + tool_file_name(c.tool) + ".tmp-";
        // Latched: once true it stays true, so later calls of the cancel check keep answering yes
        // even after the temporary file has been removed.
        bool begun = false;  // the tool's temporary file was seen
        std::vector<std::string> lines;
        InstallWatch watch;
        watch.line = [&](std::string line) { lines.push_back(std::move(line)); };
        watch.cancelled = [&] {  // a new release is unpacked in the folder "incoming"
            // With an error code, a missing "incoming" folder yields an empty range instead of an
            // exception, so the check answers false until unpacking starts.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(tools / "incoming", error))
                begun = begun || entry.path().filename().string().starts_with(temporary);
            return begun;
        };
        // Calls the installer directly, not through an App, so that the test supplies the cancel
        // check and can tie it to the file's appearance.
        const auto outcome =
            install_tools_watched(Language::English, host.context(tools.path()), watch);
        EXPECT_TRUE(begun) << "the extraction was under way";
        EXPECT_EQ(outcome, std::unexpected(JobError(Cancelled{})));
        EXPECT_EQ(install_status_text(Language::English, outcome),
                  "Tool install/update cancelled.");
        ASSERT_GE(lines.size(), 2u);
        // The tool's opening line is followed directly by the list of finished tools: the
        // interrupted tool has no result line, and no path lines are written.
        EXPECT_EQ(lines[lines.size() - 2], c.last_line);
        EXPECT_EQ(lines.back(), c.tool == Tool::Deno
                                    ? "Installed or updated before the cancel: yt-dlp"
                                    : "Installed or updated before the cancel: yt-dlp, deno");
        EXPECT_EQ(folder(), (std::vector<std::string>{kDeno, kFfmpeg, kFfprobe, "previous",
                                                      "tools.json", kYtDlp}))
            << "no temporary file left, nor the folder of what is unpacked";
        EXPECT_EQ(read_file(tools / kYtDlp), "new yt-dlp") << "done before the cancel";
        EXPECT_EQ(read_file(tools / kDeno), c.tool == Tool::Deno ? "old" : "new deno");
        EXPECT_EQ(read_file(tools / kFfmpeg), "old");
        EXPECT_EQ(read_file(tools / kFfprobe), "old");
    }
}

// The bar shows which tool downloads and how far; once done it is full and shows the
// percentage again.
TEST_F(InstallerTest, TheBarFollowsEachDownload) {
    publish_releases();
    // A Deno of 2 MB that does not compress, so that its steps differ in tenths of a MiB.
    ASSERT_TRUE(run_in(work / "pkg", "head -c 2000000 /dev/urandom > " + kDeno +
                                         " && rm -f ../deno.zip && zip -q ../deno.zip " + kDeno));
    host.publish("deno.zip", read_file(work / "deno.zip"));
    ToolContext context = host.context(tools.path());
    context.sources.deno = host.source("deno.zip", "/slow/150/");
    App app = make_app(context);
    app.install_tools();
    const std::vector<std::string> bar = finish(app);
    ASSERT_FALSE(bar.empty());
    const auto deno_steps = std::count_if(bar.begin(), bar.end(), [](const std::string& text) {
        return text.starts_with("Deno ") && text.ends_with(" MiB");
    });
    // finish drops consecutive repeats, so a count of two or more means that the shown amount
    // really moved.
    EXPECT_GE(deno_steps, 2) << "the slow body shows several steps";
    EXPECT_EQ(app.status(), "Tool install/update complete.");
    EXPECT_EQ(app.install_activity().progress, 1.0f);
    EXPECT_EQ(app.install_activity().bar_text, "");
}

// Each way a host can fail an update, as the report line says it; the run goes on.
TEST_F(InstallerTest, EachHostFailureIsItsOwnLine) {
    publish_releases();
    // All three cases hit yt-dlp alone. It is present, so its failure is recorded in the step and
    // outcome still holds a result.
    host.publish("yt-dlp-asset", std::string(100'000, 'y'));  // more than the stalled 10 bytes
    write_file(tools / kYtDlp, "old");
    const struct {
        std::string route, expected;
    } cases[] = {
        {"/status/503", "HTTP status server error (503 Service Unavailable) for url ({url})"},
        {"/stall-head/", "Could not reach 127.0.0.1: no answer within 1.5 s"},
        {"/stall-body/", "The download from 127.0.0.1 stopped: nothing arrived for 1.5 s"},
    };
    for (const auto& c : cases) {
        ToolContext context = host.context(tools.path());
        // source sets both limits to 1500 ms, which is where the "1.5 s" in the two expected texts
        // comes from.
        context.sources.yt_dlp = host.source("yt-dlp-asset", c.route);
        // source appends the asset name to the route, which would give "/status/503yt-dlp-asset",
        // so this route's URL is set whole.
        if (c.route.starts_with("/status/")) context.sources.yt_dlp.url = host.url(c.route);
        std::string expected = c.expected;
        // The host's port is known only at run time, so the five characters of the placeholder are
        // replaced here.
        if (auto at = expected.find("{url}"); at != std::string::npos)
            expected.replace(at, 5, context.sources.yt_dlp.url);
        auto run = install_all_tools(Language::English, context);
        ASSERT_TRUE(run.outcome) << run.outcome.error();
        const ToolStep& step = run.outcome->steps[0];
        EXPECT_EQ(step.tool, Tool::YtDlp);
        EXPECT_TRUE(step.was_present);
        ASSERT_TRUE(step.failure) << c.route;
        EXPECT_EQ(failure_text(Language::English, *step.failure), expected) << c.route;
        ASSERT_GE(run.lines.size(), 2u);
        EXPECT_EQ(run.lines[1], "Failed to update yt-dlp: " + expected) << c.route;
        // The old file survives every failure, so the next case starts as an update again.
        EXPECT_EQ(read_file(tools / kYtDlp), "old");
    }
}

TEST_F(InstallerTest, JapaneseLinesKeepTheToolNames) {
    publish_releases();
    auto run = install_all_tools(Language::Japanese, host.context(tools.path()));
    ASSERT_TRUE(run.outcome) << run.outcome.error();
    const std::vector<std::string>& lines = run.lines;
    // Two lines each for yt-dlp and deno, three for the FFmpeg pair and four paths make 11, so
    // index 7 is the first path line.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], std::string(tr(Language::Japanese, "installing_tool")) + " yt-dlp");
    EXPECT_EQ(lines[1],
              std::string(tr(Language::Japanese, "tool_installed")) + " yt-dlp: " + path(kYtDlp));
    EXPECT_EQ(lines[2], std::string(tr(Language::Japanese, "installing_tool")) + " deno");
    EXPECT_EQ(lines[7], std::string(tr(Language::Japanese, "yt_dlp_path")) + " " + path(kYtDlp));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A download whose yt-dlp is missing fetches it first: the bar shows that fetch, and Cancel
// stops it with nothing left in the tool folder.
TEST_F(InstallerTest, ADownloadsFetchOfYtDlpShowsProgressAndCancels) {
    ToolContext context = host.context(tools.path());
    // 2,000,000 bytes are about 1.907 MiB, shown as 1.9; the body stalls after its first few
    // bytes, which round to 0.0.
    host.publish("yt-dlp-asset", std::string(2'000'000, 'y'));
    context.sources.yt_dlp = host.source("yt-dlp-asset", "/stall-body/");
    context.sources.yt_dlp.limits.stall_limit = std::chrono::minutes(5);
    App app = make_app(context);
    app.edit_settings().url = "https://example.org/clip";
    // Kept out of the tool folder, whose exact listing is checked at the end.
    app.edit_settings().output_directory = (work / "out").string();
    app.queue_links();
    ASSERT_TRUE(app.is_downloading());
    // One deadline covers both loops below, so the test waits two minutes at most in total.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const auto bar_text = [&app] {
        // An empty queue has no last item to read, so it counts as an empty text.
        return app.queue().empty() ? std::string() : app.queue().back().activity.bar_text;
    };
    while (!bar_text().starts_with("yt-dlp ") && app.is_downloading() &&
           std::chrono::steady_clock::now() < give_up)
        app.drain_job_events();
    EXPECT_EQ(bar_text(), "yt-dlp 0.0/1.9 MiB");
    app.cancel_all();
    while (app.is_downloading() && std::chrono::steady_clock::now() < give_up) {
        app.drain_job_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app.status_line(), "Download cancelled.");
    EXPECT_EQ(bar_text(), "");
    // The cancelled item is kept for a retry next time.
    EXPECT_EQ(folder(), (std::vector<std::string>{"config.json", "queue.json"}));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Closing the window during an install cancels it and waits for its end.
TEST_F(InstallerTest, ShutdownCancelsARunningInstall) {
    publish_releases();
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp = host.source("yt-dlp-asset", "/stall-head/");
    // Longer than the 50 s given to shut_down, so only the cancel can end the run within that
    // wait.
    context.sources.yt_dlp.limits.timeout = std::chrono::minutes(5);
    App app = make_app(context);
    app.install_tools();
    ASSERT_TRUE(app.is_installing());
    app.shut_down(std::chrono::seconds(50));  // the window waits 2 s; the test need not hurry
    // Checked without draining events first: the run must already be over when shut_down returns.
    EXPECT_FALSE(app.is_installing());
    EXPECT_EQ(app.status(), "Tool install/update cancelled.");
    EXPECT_TRUE(folder().empty());
}

}  // namespace
}  // namespace korvane
