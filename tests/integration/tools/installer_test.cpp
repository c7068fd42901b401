// The "Install/update tools" run: which tools are installed or updated, the lines it
// reports, and what the App shows.
#include "tools/installer.h"
#include "app/app.h"
#include "platform/tool_assets.h"
#include "release_host.h"
#include "tools/locations.h"

namespace korvane {
namespace {

using test::read_file;
using test::run_in;
using test::write_file;

const std::string kYtDlp = tool_file_name("yt-dlp");
const std::string kDeno = tool_file_name("deno");
const std::string kFfmpeg = tool_file_name("ffmpeg");
const std::string kFfprobe = tool_file_name("ffprobe");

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
        ASSERT_TRUE(run_in(work / "pkg",
                           "zip -q ../deno.zip " + kDeno + " && tar -cJf ../ffmpeg.tar.xz ff"));
        host.publish("yt-dlp-asset", "new yt-dlp");
        host.publish("deno.zip", read_file(work / "deno.zip"));
        host.publish("ffmpeg.tar.xz", read_file(work / "ffmpeg.tar.xz"));
    }

    ToolContext offline() const {
        ToolContext context = host.context(tools.path());
        for (ReleaseSource* s :
             {&context.sources.yt_dlp, &context.sources.deno, &context.sources.ffmpeg})
            s->url = "https://127.0.0.1:1/" + s->asset_name;
        return context;
    }

    std::string path(const std::string& name) const { return (tools / name).string(); }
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
};

TEST_F(InstallerTest, InstallsEverythingMissing) {
    publish_releases();
    App app = make_app(host.context(tools.path()));
    app.install_tools();
    const std::vector<std::string> expected = {
        "Installing/updating local tools...", "Installing yt-dlp",
        "Installed yt-dlp: " + path(kYtDlp),  "Installing deno",
        "Installed deno: " + path(kDeno),     "Installing ffmpeg and ffprobe...",
        "Installed " + path(kFfmpeg),         "Installed " + path(kFfprobe)};
    std::string log;
    for (const auto& line : join(expected, summary()))
        log += (log.empty() ? "" : "\n") + line;
    EXPECT_EQ(app.log, log);
    EXPECT_TRUE(app.log_changed);
    EXPECT_EQ(app.status, "Tool install/update complete.");
    EXPECT_EQ(read_file(tools / kYtDlp), "new yt-dlp");
    EXPECT_EQ(read_file(tools / kDeno), "new deno");
    EXPECT_EQ(read_file(tools / kFfmpeg), "new ffmpeg");
    EXPECT_EQ(read_file(tools / kFfprobe), "new ffprobe");
}

TEST_F(InstallerTest, UpdatesEverythingPresent) {
    publish_releases();
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
        write_file(tools / name, "old");
    auto lines = install_all_tools(Language::English, host.context(tools.path()));
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(*lines, join({"Updating yt-dlp", "Updated yt-dlp: " + path(kYtDlp), "Updating deno",
                            "Updated deno: " + path(kDeno), "Updating ffmpeg and ffprobe...",
                            "Updated " + path(kFfmpeg), "Updated " + path(kFfprobe)},
                           summary()));
    EXPECT_EQ(read_file(tools / kYtDlp), "new yt-dlp");
    EXPECT_EQ(read_file(tools / kFfprobe), "new ffprobe");
}

TEST_F(InstallerTest, HalfAPairIsInstalledAfresh) {
    publish_releases();
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg})
        write_file(tools / name, "old");
    auto lines = install_all_tools(Language::English, host.context(tools.path()));
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(
        std::vector<std::string>(lines->begin() + 4, lines->begin() + 7),
        (std::vector<std::string>{"Installing ffmpeg and ffprobe...", "Installed " + path(kFfmpeg),
                                  "Installed " + path(kFfprobe)}));
    EXPECT_EQ(read_file(tools / kFfmpeg), "new ffmpeg");
}

TEST_F(InstallerTest, FailedUpdatesAreLinesAndTheRunGoesOn) {
    for (const auto& name : {kYtDlp, kDeno, kFfmpeg, kFfprobe})
        write_file(tools / name, "old");
    App app = make_app(offline());
    app.install_tools();
    EXPECT_EQ(app.status, "Tool install/update complete.");
    const std::string error = "error sending request for url (https://127.0.0.1:1/";
    EXPECT_NE(app.log.find("Failed to update yt-dlp: " + error + "yt-dlp-asset): "),
              std::string::npos)
        << app.log;
    EXPECT_NE(app.log.find("Failed to update deno: " + error + "deno.zip): "), std::string::npos)
        << app.log;
    EXPECT_NE(app.log.find("Failed to update ffmpeg/ffprobe: " + error + "ffmpeg.tar.xz): "),
              std::string::npos)
        << app.log;
    const std::string last = summary().back();
    EXPECT_TRUE(app.log.ends_with(summary()[2] + "\n" + last)) << app.log;
    EXPECT_EQ(read_file(tools / kYtDlp), "old");
}

TEST_F(InstallerTest, AFailedInstallEndsTheRunAndDropsItsLines) {
    write_file(tools / kYtDlp, "old");
    App app = make_app(offline());
    app.log = "earlier";
    app.install_tools();
    const std::string error_start =
        "Tool install/update failed: error sending request for url "
        "(https://127.0.0.1:1/deno.zip): ";
    EXPECT_TRUE(app.status.starts_with(error_start)) << app.status;
    EXPECT_EQ(app.log, "earlier\nInstalling/updating local tools...\n" + app.status);
    EXPECT_FALSE(tool_exists(tools / kFfmpeg)) << "later tools are not touched";
}

TEST_F(InstallerTest, JapaneseLinesKeepTheToolNames) {
    publish_releases();
    auto lines = install_all_tools(Language::Japanese, host.context(tools.path()));
    ASSERT_TRUE(lines) << lines.error();
    ASSERT_EQ(lines->size(), 11u);
    EXPECT_EQ((*lines)[0], std::string(tr(Language::Japanese, "installing_tool")) + " yt-dlp");
    EXPECT_EQ((*lines)[1],
              std::string(tr(Language::Japanese, "tool_installed")) + " yt-dlp: " + path(kYtDlp));
    EXPECT_EQ((*lines)[2], std::string(tr(Language::Japanese, "installing_tool")) + " deno");
    EXPECT_EQ((*lines)[7], std::string(tr(Language::Japanese, "yt_dlp_path")) + " " + path(kYtDlp));
}

}  // namespace
}  // namespace korvane
