// What a probed link offers in a container: the heights it has, the size the file will take at
// each, and where a stored quality lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/probe_result.h"

namespace korvane {

struct SizeGuess {
    std::uint64_t bytes = 0;
    bool estimate = false;  // from a bitrate or yt-dlp's own estimate, or re-encoded after

    bool operator==(const SizeGuess&) const = default;
};

// One entry of the quality list for a probed link.
struct QualityOption {
    std::string quality;                    // as config.json keeps it: "best", "720p", "worst"
    std::optional<SizeGuess> size{};        // of the file that lands; nullopt when unknown
    std::optional<std::uint32_t> kbit_s{};  // the sound alone: the source's bitrate
    // Only FFmpeg makes this file: streams merged, or a file remuxed or encoded into the
    // container; without it the download takes a single file already in the container.
    bool needs_ffmpeg = false;
    bool operator==(const QualityOption&) const = default;
};

// The heights with a picture, highest first, each once.
std::vector<std::uint32_t> offered_heights(const ProbeResult& probe);

// "best", then every offered height, then "worst", each with what the file in container will
// take, as the download's format options choose the streams (split video with the best sound,
// else one whole file). For the sound alone: "best" and "worst" with their bitrates.
std::vector<QualityOption> quality_options(const ProbeResult& probe, std::string_view container);

// The height a stored quality ("1080p") lands on when the link lacks it: the highest offered
// under it, else the lowest. nullopt when it is offered, means best or worst, or nothing is
// known of the heights.
std::optional<std::string> landing_quality(const ProbeResult& probe, std::string_view stored);

// "48 MB", "1.2 GB", "640 KB"; decimal units as file managers show them. "~" first for an
// estimate.
std::string size_text(const SizeGuess& size);

}  // namespace korvane
