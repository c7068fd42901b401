// A first start against a local HTTPS release host: the tools that are missing are named and
// installed alone, and the first download that must fetch yt-dlp says so from the start and
// brings FFmpeg along when the format asks for it.
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "app/app.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "release_host.h"
#include "tools/locations.h"

namespace korvane {
namespace {

using test::read_file;
using test::run_in;
using test::write_file;

const std::string kYtDlp = tool_file_name(Tool::YtDlp);
const std::string kDeno = tool_file_name(Tool::Deno);
const std::string kFfmpeg = tool_file_name(Tool::Ffmpeg);
const std::string kFfprobe = tool_file_name(Tool::Ffprobe);

struct FirstStartTools : testing::Test {
    test::ReleaseHost host;
    test::TempDir work;
    test::TempDir tools;

    // A release of every tool; the yt-dlp writes its arguments, one a line, to args.txt.
    void publish_releases() {
        std::filesystem::create_directories(work / "pkg" / "ff" / "bin");
        write_file(work / "pkg" / kDeno, "deno");
        write_file(work / "pkg" / "ff" / "bin" / kFfmpeg, "#!/bin/sh\n");
        write_file(work / "pkg" / "ff" / "bin" / kFfprobe, "#!/bin/sh\n");
        ASSERT_TRUE(run_in(work / "pkg",
                           "zip -q ../deno.zip " + kDeno + " && tar -cJf ../ffmpeg.tar.xz ff"));
        host.publish("yt-dlp-asset", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                         (work / "args.txt").string() + "'\n");
        host.publish("deno.zip", read_file(work / "deno.zip"));
        host.publish("ffmpeg.tar.xz", read_file(work / "ffmpeg.tar.xz"));
    }
    App make_app() {
        AppServices services;
        services.tools = host.context(tools.path());
        return App(std::move(services));
    }
    static void finish(App& app) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (app.is_installing() && std::chrono::steady_clock::now() < give_up) {
            app.drain_job_events();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(app.is_installing()) << "the install never finished";
    }
};

// An empty folder misses all three; the one button installs them; a folder that misses only
// Deno gets Deno alone, and the yt-dlp there is left as it is.
TEST_F(FirstStartTools, TheMissingToolsAreNamedAndInstalledAlone) {
    publish_releases();
    App app = make_app();
    EXPECT_EQ(app.missing_tools(), (std::vector<Tool>{Tool::YtDlp, Tool::Ffmpeg, Tool::Deno}));
    app.install_missing_tools();
    finish(app);
    EXPECT_EQ(app.status(), "Tool install/update complete.");
    EXPECT_TRUE(app.missing_tools().empty());

    std::filesystem::remove(tools / kDeno);
    write_file(tools / kYtDlp, "the user's own yt-dlp");
    App again = make_app();
    EXPECT_EQ(again.missing_tools(), std::vector<Tool>{Tool::Deno});
    again.install_missing_tools();
    finish(again);
    EXPECT_TRUE(again.missing_tools().empty());
    EXPECT_EQ(read_file(tools / kYtDlp), "the user's own yt-dlp");
    EXPECT_EQ(read_file(tools / kDeno), "deno");
    EXPECT_EQ(again.log().find("Installing yt-dlp"), std::string::npos) << again.log();
}

// The stages and the bar's texts a download sent, in order.
struct Seen {
    std::vector<Stage> stages;
    std::vector<std::string> bar_texts;
    std::size_t progress_before_stage = 0;  // progress events before the first stage
};

Seen seen_of(Receiver<JobEvent>& events) {
    Seen seen;
    while (auto event = events.try_recv()) {
        if (const auto* stage = std::get_if<JobEvent::StageChanged>(&event->kind))
            seen.stages.push_back(stage->stage);
        if (const auto* progress = std::get_if<JobEvent::Progress>(&event->kind)) {
            if (seen.stages.empty()) ++seen.progress_before_stage;
            if (!progress->text.empty()) seen.bar_texts.push_back(progress->text);
        }
    }
    return seen;
}

DownloadRequest request_in(const ToolContext& context, const std::filesystem::path& folder,
                           bool with_ffmpeg_format) {
    DownloadRequest request{
        .url = "https://example.invalid/v",
        .output_directory = folder.string(),
        .format = build_format_selector("best", "mp4", false),
        .video_format = "mp4",
        .options = {},
        .ffmpeg_directory = std::nullopt,
        .format_with_ffmpeg = std::nullopt,
        .language = Language::English,
        .tools = context,
    };
    if (with_ffmpeg_format) request.format_with_ffmpeg = build_format_selector("best", "mp4", true);
    return request;
}

// yt-dlp missing: the stage says it is fetched before anything else is told, with its bytes on
// the bar; a format that asks for FFmpeg brings it too, and yt-dlp is then run with it.
TEST_F(FirstStartTools, TheFirstDownloadFetchesYtDlpAndWhatTheFormatNeeds) {
    publish_releases();
    const ToolContext context = host.context(tools.path());
    auto [tx, rx] = make_channel<JobEvent>();
    const auto done = run_download(request_in(context, work / "out", true), std::stop_token(), tx);
    EXPECT_TRUE(done) << error_text(done.error());
    const Seen seen = seen_of(rx);
    ASSERT_GE(seen.stages.size(), 3u);
    EXPECT_EQ(seen.stages[0], Stage::FetchingYtDlp);
    EXPECT_EQ(seen.stages[1], Stage::FetchingFfmpeg);
    EXPECT_EQ(seen.stages[2], Stage::ReadingPage);
    EXPECT_EQ(seen.progress_before_stage, 0u);
    EXPECT_TRUE(std::ranges::any_of(seen.bar_texts,
                                    [](const std::string& t) { return t.starts_with("yt-dlp "); }));
    EXPECT_TRUE(std::ranges::any_of(seen.bar_texts,
                                    [](const std::string& t) { return t.starts_with("FFmpeg "); }));
    EXPECT_TRUE(tool_exists(tools / kFfmpeg) && tool_exists(tools / kFfprobe));
    const std::string args = read_file(work / "args.txt");
    EXPECT_NE(args.find("\n--ffmpeg-location\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\nbv*+ba/b\n"), std::string::npos) << args;

    // A later download finds yt-dlp there: nothing is fetched, FFmpeg or not.
    std::filesystem::remove(tools / kFfmpeg);
    auto [tx2, rx2] = make_channel<JobEvent>();
    EXPECT_TRUE(run_download(request_in(context, work / "out", true), std::stop_token(), tx2));
    const Seen later = seen_of(rx2);
    ASSERT_FALSE(later.stages.empty());
    EXPECT_EQ(later.stages[0], Stage::ReadingPage);
    EXPECT_FALSE(tool_exists(tools / kFfmpeg));
}

// A format that is the same without FFmpeg fetches yt-dlp alone.
TEST_F(FirstStartTools, AFormatThatNeedsNoFfmpegFetchesYtDlpAlone) {
    publish_releases();
    auto [tx, rx] = make_channel<JobEvent>();
    EXPECT_TRUE(run_download(request_in(host.context(tools.path()), work / "out", false),
                             std::stop_token(), tx));
    const Seen seen = seen_of(rx);
    ASSERT_GE(seen.stages.size(), 2u);
    EXPECT_EQ(seen.stages[0], Stage::FetchingYtDlp);
    EXPECT_EQ(seen.stages[1], Stage::ReadingPage);
    EXPECT_FALSE(tool_exists(tools / kFfmpeg));
}

}  // namespace
}  // namespace korvane
