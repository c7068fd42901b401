// Probes of the corpus with the configured yt-dlp: what the card shows, the heights and sizes
// offered, a size against the file that then lands, a 404, and a probe stopped by a change of
// the link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/link_probe.h"
#include "corpus.h"
#include "download/probe_sizes.h"
#include "support/job_error.h"
#include "support/proc_files.h"
#include "support/temp_dir.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

// Probes links of the local corpus server in two ways. Some tests call run_probe directly through
// this helper, which blocks until there is a result or an error; its empty stop token can never
// ask for a stop. Others set the link in an App and call poll_link_probe, which starts the probe
// once its delay has passed and moves its status on at later calls, so they must keep polling.
// MediaCorpus::server has to be there before a link is built from it. One test swaps yt-dlp for a
// script and needs no server.
Cancellable<ProbeResult> probe_of(const std::string& path) {
    return run_probe({.yt_dlp = KORVANE_YT_DLP,
                      .ffmpeg_directory = std::filesystem::path(KORVANE_FFMPEG).parent_path(),
                      .url = MediaCorpus::server->url(path)},
                     std::stop_token());
}

TEST(Probe, CorpusSources) {
    // Every clip is 2 s long; DASH tells it through its fragments, HLS only in newer yt-dlp.
    struct Case {
        const char* path;
        const char* title;
        // Compared as a whole vector, so the order counts too, tallest first; empty means that no
        // height may be offered.
        std::vector<std::uint32_t> heights;
        // False does not demand a missing duration, only allows it: one that is reported is still
        // checked against 2 s below.
        bool duration_known;
    };
    const Case cases[] = {
        {"/dash-avc/manifest.mpd", "manifest", {1080, 720, 480, 360}, true},
        {"/dash-vp9/manifest.mpd", "manifest", {720, 240}, true},
        {"/hls/master.m3u8", "master", {720, 480}, false},
        // One file whose height yt-dlp learns only by fetching it.
        {"/progressive/clip.mp4", "clip", {}, false},
    };
    for (const Case& c : cases) {
        const auto result = probe_of(c.path);
        ASSERT_TRUE(result) << c.path << ": " << error_text(result.error());
        EXPECT_EQ(result->title, c.title) << c.path;
        EXPECT_FALSE(result->is_list);
        EXPECT_EQ(result->thumbnail, "") << c.path;  // the corpus has no pictures
        EXPECT_EQ(offered_heights(*result), c.heights) << c.path;
        if (c.duration_known) {
            EXPECT_TRUE(result->duration) << c.path;
        }
        if (result->duration) {
            EXPECT_NEAR(*result->duration, 2.0, 0.1) << c.path;
        }
    }
}

TEST(Probe, FeedIsAListWithItsCount) {
    const auto folder = std::filesystem::path(KORVANE_CORPUS) / "feeds";
    std::filesystem::create_directories(folder);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server is asked for it. An existing probe.rss is overwritten, so a rerun
    // starts from the same feed.
    std::ofstream(folder / "probe.rss", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
           "<title>Three clips</title>\n"
        << "<item><title>one</title><enclosure url=\""
        << MediaCorpus::server->url("/progressive/clip.mp4") << "\" type=\"video/mp4\"/></item>\n"
        << "<item><title>two</title><enclosure url=\""
        << MediaCorpus::server->url("/hls/master.m3u8") << "\" type=\"video/mp4\"/></item>\n"
        << "<item><title>three</title><enclosure url=\""
        << MediaCorpus::server->url("/dash-avc/manifest.mpd")
        << "\" type=\"video/mp4\"/></item>\n</channel></rss>\n";
    const auto result = probe_of("/feeds/probe.rss");
    ASSERT_TRUE(result) << error_text(result.error());
    EXPECT_TRUE(result->is_list);
    EXPECT_EQ(result->title, "Three clips");
    EXPECT_EQ(result->list_count, 3u);
}

TEST(Probe, MissingPageGivesYtDlpsReason) {
    const auto result = probe_of("/no/such/clip.mp4");
    ASSERT_FALSE(result);
    const std::string reason = error_text(result.error());
    EXPECT_NE(reason.find("HTTP Error 404: Not Found"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("please report"), std::string::npos) << reason;
}

// The size offered for DASH at 720p in mp4 against the file the download of the same choice
// leaves.
TEST(Probe, OfferedSizeMatchesTheFileThatLands) {
    test::TempDir dir;
    const auto tools = make_tools(dir.path() / "tools", true);
    const auto out = dir.path() / "out";
    std::vector<App> apps;
    apps.push_back(make_app(tools, out));
    // run_all takes the whole vector, so app refers into it; another push_back could move the
    // elements and leave the reference dangling.
    App& app = apps.front();
    app.edit_settings().url = MediaCorpus::server->url("/dash-avc/manifest.mpd");
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "720p";

    const auto t0 = std::chrono::steady_clock::now();
    // The clock is passed in, so the delay is not slept through: the first call notes the new link
    // at t0, the second acts as if kProbeDelay had gone by.
    poll_link_probe(app, t0);
    poll_link_probe(app, t0 + kProbeDelay);  // due: started
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Running);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    // The loop also ends when 120 s are up, with the status still Running; the assert after it
    // tells the two apart.
    while (app.link_probe().status == ProbeStatus::Running &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        poll_link_probe(app);
    }
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Done) << app.link_probe().error;
    const auto menu = probed_quality_menu(app);
    ASSERT_TRUE(menu);
    std::vector<std::string> qualities;
    for (const QualityEntry& entry : menu->entries)
        qualities.push_back(entry.quality);
    EXPECT_EQ(qualities,
              (std::vector<std::string>{"best", "1080p", "720p", "480p", "360p", "worst"}));
    // Stays empty when mp4 has no 720p option, which the assert below catches before the value is
    // read.
    std::optional<SizeGuess> offered;
    for (const QualityOption& option : quality_options(*app.link_probe().result, "mp4"))
        if (option.quality == "720p") offered = option.size;
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->estimate);  // from the bitrate and the fragments' duration

    press_download(app);
    run_all(apps);
    const auto files = files_in(out);
    ASSERT_EQ(files.size(), 1u) << app.status_line();
    const double landed = static_cast<double>(std::filesystem::file_size(files.front()));
    // The margin is a tenth of the real size: a file of 1,000,000 bytes accepts an offer from
    // 900,000 to 1,100,000.
    EXPECT_NEAR(static_cast<double>(offered->bytes), landed, landed * 0.10)
        << "offered " << offered->bytes << " landed " << landed;
}

// An answer over the limit is not read: a stand-in for yt-dlp prints one 65 MiB document.
TEST(Probe, AnswerOverTheLimit) {
    test::TempDir dir;
    const auto program = dir.path() / "yt-dlp";
    // The script passes none of its arguments on, so the url x is never used. 65 << 20 is
    // 68,157,440 letters, past the 64 MiB limit of 67,108,864 bytes even without the JSON around
    // them.
    std::ofstream(program) << "#!/bin/sh\nexec " << KORVANE_PYTHON
                           << " -c 'import sys; sys.stdout.write(\"{\\\"title\\\": \\\"\" + "
                              "\"a\" * (65 << 20) + \"\\\"}\\n\")'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto result = run_probe({.yt_dlp = program, .ffmpeg_directory = {}, .url = "x"}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()),
              "yt-dlp's answer about the link is larger than 64 MiB and was not read");
}

bool process_with_argument_running(const std::string& argument) {
    return !test::live_processes_mentioning(argument).empty();
}

// A link that hangs (headers, then nothing): changing it stops the probe and ends yt-dlp.
TEST(Probe, ChangingTheLinkEndsTheRunningProbe) {
    test::TempDir dir;
    const auto tools = make_tools(dir.path() / "tools", true);
    App app = make_app(tools, dir.path() / "out");
    // The process search below goes by this text, so it has to differ from the links of other
    // probes; the query sets it apart.
    const std::string hanging = MediaCorpus::server->url("/stall/dash-avc/manifest.mpd?probe");
    app.edit_settings().url = hanging;
    const auto t0 = std::chrono::steady_clock::now();
    poll_link_probe(app, t0);
    poll_link_probe(app, t0 + kProbeDelay);
    ASSERT_EQ(app.link_probe().status, ProbeStatus::Running);
    // Copied before the link changes: the token keeps the stop state alive, so it can still be
    // asked after the App has let go of the job.
    const std::stop_token stop = app.link_probe().job->stop.get_token();
    // yt-dlp has started once it shows among the processes.
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!process_with_argument_running(hanging) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(process_with_argument_running(hanging));

    app.edit_settings().url = MediaCorpus::server->url("/hls/master.m3u8");
    poll_link_probe(app, t0 + 1s);
    // A stop is only a request; the process may end some time later, hence the wait of up to 10 s
    // below.
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_EQ(app.link_probe().status, ProbeStatus::Waiting);
    until = std::chrono::steady_clock::now() + 10s;
    while (process_with_argument_running(hanging) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(process_with_argument_running(hanging));
}

}  // namespace
}  // namespace korvane
