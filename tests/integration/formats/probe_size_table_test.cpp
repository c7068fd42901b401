// The size the quality list offers against the file that then lands, for every kind of source
// in the corpus and the two video containers: each source probed once, each cell downloaded
// through the App at the offered height, all side by side. KORVANE_TEST_YT_DLP=/path/to/yt-dlp
// in the environment runs the table with another yt-dlp (the current release's zipapp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "download/probe_sizes.h"
#include "support/temp_dir.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using namespace formats_test;

// What the offer can promise for a kind of source.
enum class Offer {
    // The streams are kept as served and the source states their true bitrates (DASH's
    // manifest): within 10% of the file.
    Near,
    // The streams are kept as served and the source states a peak (HLS's BANDWIDTH, which
    // ffmpeg's muxer writes a tenth over the encoders' rates, as the format asks): the file
    // lands at or under the offer, by at most a fifth.
    Peak,
    // The picture is encoded afresh (H.264 into webm): the offer is the source's size marked
    // "~", and the encoder decides the rest.
    Encoded,
    // One file named by its link: yt-dlp knows neither its size nor its height before fetching
    // it, so nothing is offered rather than a guess.
    Unknown,
};

struct SizeCase {
    const char* path;
    const char* container;
    const char* quality;
    Offer offer;
    // HLS: a bitrate per variant, but the duration only newer yt-dlp reads from the media
    // playlists; without it nothing is offered.
    bool needs_duration = false;
};

constexpr SizeCase kCases[] = {
    {"/dash-avc/manifest.mpd", "mp4", "1080p", Offer::Near},
    {"/dash-avc/manifest.mpd", "mp4", "360p", Offer::Near},
    {"/dash-avc/manifest.mpd", "webm", "480p", Offer::Encoded},
    {"/dash-vp9/manifest.mpd", "webm", "720p", Offer::Near},
    {"/dash-vp9/manifest.mpd", "webm", "240p", Offer::Near},
    {"/dash-vp9/manifest.mpd", "mp4", "720p", Offer::Near},  // VP9 and Opus remuxed
    {"/hls/master.m3u8", "mp4", "720p", Offer::Peak, true},
    {"/hls/master.m3u8", "mp4", "480p", Offer::Peak, true},
    {"/hls/master.m3u8", "webm", "480p", Offer::Encoded, true},
    {"/progressive/clip.mp4", "mp4", "best", Offer::Unknown},
    {"/progressive/clip.mp4", "webm", "best", Offer::Unknown},
};

std::optional<SizeGuess> offered_size(const ProbeResult& probe, const SizeCase& c) {
    for (const QualityOption& option : quality_options(probe, c.container))
        if (option.quality == c.quality) return option.size;
    ADD_FAILURE() << c.path << " " << c.container << ": " << c.quality << " is not offered";
    return std::nullopt;
}

TEST(ProbeSizes, OfferedAgainstLandedForEverySource) {
    const std::filesystem::path yt_dlp = test_yt_dlp();
    std::map<std::string, ProbeResult> probes;
    for (const SizeCase& c : kCases) {
        if (probes.contains(c.path)) continue;
        const auto probed =
            run_probe({.yt_dlp = yt_dlp,
                       .ffmpeg_directory = std::filesystem::path(KORVANE_FFMPEG).parent_path(),
                       .url = MediaCorpus::server->url(c.path)},
                      std::stop_token());
        ASSERT_TRUE(probed) << c.path << ": " << error_text(probed.error());
        probes[c.path] = *probed;
    }

    test::TempDir dir;
    std::vector<App> apps;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const SizeCase& c = kCases[i];
        const std::string cell = std::to_string(i);
        App app = make_app(make_tools(dir.path() / "tools" / cell, true, yt_dlp),
                           dir.path() / "out" / cell);
        app.edit_settings().url = MediaCorpus::server->url(c.path);
        app.edit_settings().video_format = c.container;
        app.edit_settings().video_quality = c.quality;
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        press_download(app);
    run_all(apps);

    std::printf("%-24s %-5s %-6s %12s %12s %7s\n", "source", "as", "height", "offered", "landed",
                "ratio");
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const SizeCase& c = kCases[i];
        const ProbeResult& probe = probes[c.path];
        SCOPED_TRACE(std::string(c.path) + " " + c.container + " " + c.quality + "\n" +
                     apps[i].shown_log().text);
        const auto files = files_in(dir.path() / "out" / std::to_string(i));
        ASSERT_EQ(files.size(), 1u) << apps[i].status_line();
        const double landed = static_cast<double>(std::filesystem::file_size(files.front()));
        const std::optional<SizeGuess> offered = offered_size(probe, c);
        char ratio[16] = "-";
        if (offered) std::snprintf(ratio, sizeof ratio, "%.2f", offered->bytes / landed);
        std::printf("%-24s %-5s %-6s %11s%1s %12.0f %7s\n", c.path, c.container, c.quality,
                    offered ? std::to_string(offered->bytes).c_str() : "-",
                    offered && offered->estimate ? "~" : "", landed, ratio);
        if (c.needs_duration && !probe.duration) {
            EXPECT_FALSE(offered);
            continue;
        }
        switch (c.offer) {
            case Offer::Near:
                ASSERT_TRUE(offered);
                EXPECT_NEAR(static_cast<double>(offered->bytes), landed, landed * 0.10);
                break;
            case Offer::Peak:
                ASSERT_TRUE(offered);
                EXPECT_LE(landed, static_cast<double>(offered->bytes) * 1.02);
                EXPECT_GE(landed, static_cast<double>(offered->bytes) * 0.8);
                break;
            case Offer::Encoded:
                ASSERT_TRUE(offered);
                EXPECT_TRUE(offered->estimate);
                break;
            case Offer::Unknown:
                EXPECT_FALSE(offered);
                break;
        }
    }
}

}  // namespace
}  // namespace korvane
