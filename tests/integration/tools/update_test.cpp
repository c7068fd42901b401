// Tools that keep themselves current: only what changed is fetched, a new tool must run before
// it replaces the old, the old is kept and can come back, yt-dlp's nightly channel, the daily
// check, and the proxy of the settings.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "release_host.h"
#include "support/tool_runs.h"
#include "tools/installer.h"
#include "tools/locations.h"
#include "tools/tool_versions.h"
#include "tools/update_check.h"

namespace korvane {
namespace {

using test::install_all_tools;
using test::read_file;
using test::run_in;
using test::write_file;

const std::string kYtDlp = tool_file_name(Tool::YtDlp);
const std::string kDeno = tool_file_name(Tool::Deno);
const std::string kFfmpeg = tool_file_name(Tool::Ffmpeg);
const std::string kFfprobe = tool_file_name(Tool::Ffprobe);

struct UpdateTest : testing::Test {
    test::ReleaseHost host;
    test::TempDir work;
    test::TempDir tools;

    // A release of every tool whose files say version.
    void publish(const std::string& version) {
        std::filesystem::remove_all(work / "pkg");
        std::filesystem::create_directories(work / "pkg" / "ff" / "bin");
        write_file(work / "pkg" / kDeno, "deno " + version);
        write_file(work / "pkg" / "ff" / "bin" / kFfmpeg, "ffmpeg " + version);
        write_file(work / "pkg" / "ff" / "bin" / kFfprobe, "ffprobe " + version);
        ASSERT_TRUE(
            run_in(work / "pkg", "rm -f ../deno.zip ../ffmpeg.tar.xz && zip -q ../deno.zip " +
                                     kDeno + " && tar -cJf ../ffmpeg.tar.xz ff"));
        host.publish("yt-dlp-asset", "yt-dlp " + version);
        host.publish("deno.zip", read_file(work / "deno.zip"));
        host.publish("ffmpeg.tar.xz", read_file(work / "ffmpeg.tar.xz"));
    }
    ToolContext context() const { return host.context(tools.path()); }
    int served(const std::string& name) const {
        auto count = test::fetch_release(host.url("/count/" + name), std::chrono::seconds(10),
                                         host.ca_file());
        return count ? std::stoi(*count) : -1;
    }
    App make_app(ToolContext context) {
        AppServices services;
        services.tools = std::move(context);
        return App(std::move(services));
    }
    // Frames' worth of events until nothing of the tools runs.
    static void settle(App& app) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while ((app.is_installing() || app.tools_overview().asking) &&
               std::chrono::steady_clock::now() < give_up) {
            app.drain_job_events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(app.is_installing() || app.tools_overview().asking);
    }
};

// A second run fetches no tool and says so of each; the checksum files alone are read.
TEST_F(UpdateTest, UpToDateToolsAreNotFetchedAgain) {
    publish("1");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    auto again = install_all_tools(Language::English, context());
    ASSERT_TRUE(again.outcome);
    EXPECT_EQ(
        again.lines,
        (std::vector<std::string>{
            "Updating yt-dlp", "yt-dlp is up to date", "Updating deno", "deno is up to date",
            "Updating ffmpeg and ffprobe...", "ffmpeg/ffprobe is up to date",
            "yt-dlp path: " + (tools / kYtDlp).string(), "deno path: " + (tools / kDeno).string(),
            "ffmpeg path: " + (tools / kFfmpeg).string(),
            "ffprobe path: " + (tools / kFfprobe).string()}));
    EXPECT_EQ(install_status_text(Language::English, again.outcome), "All tools are up to date.");
    EXPECT_EQ(install_status_text(Language::Japanese, again.outcome), "すべてのツールは最新です。");
    EXPECT_EQ(served("yt-dlp-asset"), 1);
    EXPECT_EQ(served("deno.zip"), 1);
    EXPECT_EQ(served("ffmpeg.tar.xz"), 1);
    EXPECT_FALSE(std::filesystem::exists(tools / "previous")) << "nothing was replaced";
}

// One release changed: the check names it alone, and the run updates it alone, keeping the
// copy it replaces.
TEST_F(UpdateTest, OneChangedToolIsFoundAndUpdatedAlone) {
    publish("1");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    std::filesystem::create_directories(work / "d2");
    write_file(work / "d2" / kDeno, "deno 2");
    ASSERT_TRUE(run_in(work / "d2", "zip -q ../deno2.zip " + kDeno));
    host.publish("deno.zip", read_file(work / "deno2.zip"));

    const auto checks = check_tool_updates(Language::English, context());
    ASSERT_TRUE(checks);
    EXPECT_EQ(*checks, (std::vector<ToolCheck>{{Tool::YtDlp, ToolFreshness::UpToDate, ""},
                                               {Tool::Deno, ToolFreshness::UpdateAvailable, ""},
                                               {Tool::Ffmpeg, ToolFreshness::UpToDate, ""}}));
    EXPECT_EQ(served("deno.zip"), 1) << "the check downloads no tool";

    auto run = install_all_tools(Language::English, context());
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->steps, (std::vector<ToolStep>{{Tool::YtDlp, true, {}, true},
                                                         {Tool::Deno, true, {}, false},
                                                         {Tool::Ffmpeg, true, {}, true}}));
    EXPECT_EQ(run.lines[3], "Updated deno: " + (tools / kDeno).string());
    EXPECT_EQ(read_file(tools / kDeno), "deno 2");
    EXPECT_EQ(read_file(tools / "previous" / kDeno), "deno 1");
    EXPECT_FALSE(std::filesystem::exists(tools / "incoming"));

    ToolRecords records = load_tool_records(tools.path());
    const auto installed = installed_tools(context(), records);
    ASSERT_EQ(installed.size(), 4u);
    EXPECT_EQ(installed[1].version, "deno 2");
    EXPECT_TRUE(installed[1].has_previous);
    EXPECT_EQ(installed[1].previous_version, "deno 1");
    EXPECT_EQ(installed[0].channel, "stable");
}

// A new release that does not answer --version is kept out, and the old one stays; one that
// was to be installed is not.
TEST_F(UpdateTest, ANewToolThatDoesNotRunIsKeptOut) {
    host.publish("yt-dlp-asset", "broken yt-dlp");
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        std::filesystem::remove(tools / kYtDlp);
        if (present) write_file(tools / kYtDlp, "yt-dlp old");
        auto run = test::InstallRun{{}, InstallSummary{}};
        InstallWatch watch;
        watch.line = [&run](std::string line) { run.lines.push_back(std::move(line)); };
        run.outcome = install_tools_watched(Language::English, context(), watch,
                                            InstallChoice{{Tool::YtDlp}});
        ASSERT_TRUE(run.outcome);
        const std::string reason =
            present ? "The new yt-dlp did not run (exit code: 1); the installed one stays"
                    : "The new yt-dlp did not run (exit code: 1); it was not installed";
        EXPECT_EQ(run.outcome->steps,
                  (std::vector<ToolStep>{
                      {Tool::YtDlp, present, Failure{FailureCode::Text, {}, reason}}}));
        if (present) {
            EXPECT_EQ(run.lines[1], "Failed to update yt-dlp: " + reason);
            EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp old");
        } else {
            EXPECT_FALSE(std::filesystem::exists(tools / kYtDlp));
        }
        EXPECT_FALSE(std::filesystem::exists(tools / "previous"));
        EXPECT_FALSE(std::filesystem::exists(tools / "incoming"));
    }
}

// "Use the previous yt-dlp" puts the kept copy back and keeps the one it replaced, so that
// pressing it again goes forward; the App shows the versions afterwards.
TEST_F(UpdateTest, GoingBackAndForth) {
    publish("1");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    publish("2");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    EXPECT_EQ(read_file(tools / "previous" / kFfprobe), "ffprobe 1");

    App app = make_app(context());
    app.use_previous_tool(Tool::YtDlp);
    settle(app);
    EXPECT_EQ(app.status(), "The previous yt-dlp is back in place.");
    EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 1");
    EXPECT_EQ(read_file(tools / "previous" / kYtDlp), "yt-dlp 2");
    const InstalledTool* shown = app.tools_overview().find(Tool::YtDlp);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->version, "yt-dlp 1");
    EXPECT_EQ(shown->previous_version, "yt-dlp 2");

    app.use_previous_tool(Tool::Ffmpeg);  // the pair goes back together
    settle(app);
    EXPECT_EQ(read_file(tools / kFfmpeg), "ffmpeg 1");
    EXPECT_EQ(read_file(tools / kFfprobe), "ffprobe 1");

    app.use_previous_tool(Tool::YtDlp);
    settle(app);
    EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 2");
    // The stable release is the one installed again, so an update finds it current.
    auto run = install_all_tools(Language::English, context());
    ASSERT_TRUE(run.outcome);
    EXPECT_TRUE(run.outcome->steps[0].up_to_date);

    std::filesystem::remove_all(tools / "previous");
    app.use_previous_tool(Tool::Deno);
    settle(app);
    EXPECT_EQ(app.status(), "Could not put the previous deno back: No previous deno is kept");
}

// The nightly channel fetches from its own project, under the same names; the record says
// which channel a yt-dlp came from, and going back to the stable one is "Use the previous".
TEST_F(UpdateTest, TheNightlyChannel) {
    publish("1");
    host.publish_in("nightly", "yt-dlp-asset", "yt-dlp nightly");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    App app = make_app(context());
    app.poll_tools();  // the window shows the tools from its second frame on
    app.poll_tools();
    settle(app);
    app.try_nightly_yt_dlp();
    settle(app);
    EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp nightly");
    EXPECT_EQ(app.settings().tools.yt_dlp_channel, YtDlpChannel::Nightly);
    ASSERT_NE(app.tools_overview().find(Tool::YtDlp), nullptr);
    EXPECT_EQ(app.tools_overview().find(Tool::YtDlp)->channel, "nightly");
    EXPECT_EQ(load_tool_records(tools.path())[kYtDlp].channel, "nightly");

    app.use_previous_tool(Tool::YtDlp);
    settle(app);
    EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 1");
    EXPECT_EQ(app.settings().tools.yt_dlp_channel, YtDlpChannel::Stable);
    EXPECT_EQ(app.tools_overview().find(Tool::YtDlp)->channel, "stable");
}

// The check runs from the second frame on, at most once a day, never while a download waits;
// it fetches the checksum files alone; the time is kept in config.json. With "update by itself"
// what it finds is installed.
TEST_F(UpdateTest, TheCheckRunsOnceADay) {
    publish("1");
    ASSERT_TRUE(install_all_tools(Language::English, context()).outcome->complete());
    publish("2");
    const int sums = served("yt-dlp-asset.sha256");
    const auto t0 = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    {
        App app = make_app(context());
        app.poll_tools(t0);
        EXPECT_FALSE(app.tools_overview().asking) << "the first frame looks at nothing";
        app.poll_tools(t0);
        settle(app);
        EXPECT_TRUE(app.tools_overview().update_available(Tool::YtDlp));
        EXPECT_TRUE(app.tools_overview().update_available(Tool::Ffprobe));
        EXPECT_EQ(served("yt-dlp-asset.sha256"), sums + 1);
        EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 1") << "nothing installed without a press";
        EXPECT_EQ(
            app.config().last_tool_check,
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(t0.time_since_epoch()).count()));
    }
    {
        App app = make_app(context());  // a start the same day looks again at nothing
        app.edit_settings().tools.update_by_itself = true;
        for (int frame = 0; frame < 3; ++frame)
            app.poll_tools(t0 + std::chrono::hours(23));
        settle(app);
        EXPECT_EQ(served("yt-dlp-asset.sha256"), sums + 1);
        EXPECT_TRUE(app.tools_overview().checks.empty());
        EXPECT_EQ(app.tools_overview().find(Tool::YtDlp)->version, "yt-dlp 1");
        // The next day it looks, and installs what it found by itself.
        app.poll_tools(t0 + std::chrono::hours(25));
        settle(app);
        EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 2");
        EXPECT_EQ(read_file(tools / kDeno), "deno 2");
        EXPECT_FALSE(app.tools_overview().update_available(Tool::YtDlp));
    }
    {
        App app = make_app(context());  // turned off: never
        app.edit_settings().tools.check_updates = false;
        for (int frame = 0; frame < 3; ++frame)
            app.poll_tools(t0 + std::chrono::hours(24 * 30));
        settle(app);
        EXPECT_TRUE(app.tools_overview().checks.empty());
    }
}

// Every request of the updater goes through the proxy of the settings: CONNECT to the host.
TEST_F(UpdateTest, TheProxyOfTheSettingsIsUsed) {
    publish("1");
    const auto port_file = work / "proxy-port";
    const auto log_file = work / "proxy.log";
    std::FILE* proxy =
        ::popen(("exec '" + std::string(KORVANE_PYTHON) + "' '" + KORVANE_CONNECT_PROXY + "' '" +
                 port_file.string() + "' '" + log_file.string() + "'")
                    .c_str(),
                "w");
    ASSERT_NE(proxy, nullptr);
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
        port = read_file(port_file);
        if (port.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(port.empty());
    App app = make_app(context());
    app.edit_settings().options.proxy = "http://127.0.0.1:" + port;
    app.install_tools(InstallChoice{{Tool::YtDlp}});
    settle(app);
    EXPECT_EQ(read_file(tools / kYtDlp), "yt-dlp 1");
    const std::string host_port = host.url("").substr(std::string("https://").size());
    const std::string connect = "CONNECT " + host_port + " HTTP/1.1\n";
    EXPECT_EQ(read_file(log_file), connect + connect) << "the checksum, then the asset";
    ::pclose(proxy);
}

// A tool's answer to --version, as each tool words it.
TEST(ToolVersionTest, TheVersionOfEachAnswer) {
    const struct {
        Tool tool;
        std::string answer, version;
    } cases[] = {
        {Tool::YtDlp, "2026.08.19\n", "2026.08.19"},
        {Tool::YtDlp, "\r\n2026.08.19.233512\r\n", "2026.08.19.233512"},
        {Tool::Deno, "deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)\nv8 13.0\n", "2.1.4"},
        {Tool::Ffmpeg, "ffmpeg version 7.1-essentials_build-www.gyan.dev Copyright (c) 2000\n",
         "7.1-essentials_build-www.gyan.dev"},
        {Tool::Ffprobe, "ffprobe version 5.1.6-0+deb12u1 Copyright (c) 2007-2024\n",
         "5.1.6-0+deb12u1"},
        {Tool::YtDlp, "", ""},
        {Tool::YtDlp, std::string(500, 'x'), std::string(80, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_of_answer(c.tool, c.answer), c.version) << c.answer;
}

// The real ask runs the tool: Debian's ffmpeg answers -version; a file that does not start
// gives the system's reason.
TEST(ToolVersionTest, AskingARealTool) {
    const auto ffmpeg = ask_tool_version("/usr/bin/ffmpeg", Tool::Ffmpeg);
    ASSERT_TRUE(ffmpeg) << ffmpeg.error();
    EXPECT_FALSE(ffmpeg->empty());
    test::TempDir dir;
    write_file(dir / "fails", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(dir / "fails", std::filesystem::perms::owner_all);
    EXPECT_EQ(ask_tool_version(dir / "fails", Tool::YtDlp),
              std::unexpected(std::string("exit code: 3")));
    EXPECT_FALSE(ask_tool_version(dir / "missing", Tool::YtDlp));
}

}  // namespace
}  // namespace korvane
