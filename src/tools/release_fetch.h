// Bringing the tools onto the disk: verified release downloads and their extraction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "common/cancel.h"
#include "tools/tool_context.h"

namespace korvane {

// The most a checksum file may hold: real ones are a few kilobytes.
inline constexpr std::uint64_t kMaxChecksumBytes = std::uint64_t{1} << 20;

// How the caller follows a fetch and stops it. Both run on the fetching thread.
struct FetchWatch {
    // Polled at least every 100 ms while bytes come, and between blocks while an archive is
    // taken apart; once true, the fetch ends with Cancelled and replaces nothing.
    std::function<bool()> cancelled;
    // The asset's bytes so far and its announced size, a few times a second.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;

    bool is_cancelled() const { return cancelled && cancelled(); }
};

// The SHA-256 that source's release publishes for its asset, read from its small checksum
// file alone; the error says why it could not be had (the asset's download not verifiable).
Cancellable<std::string> published_checksum(const ReleaseSource& source, const ToolContext& context,
                                            const FetchWatch& watch = {});

// Each writes nothing unless the download verified against the checksum published with it
// (and was not cancelled), and replaces its files atomically.
// The checksum is fetched after the asset, unless published holds it already (from
// published_checksum). yt-dlp comes from the context's channel.
Cancellable<std::filesystem::path> fetch_yt_dlp(const std::filesystem::path& target,
                                                const ToolContext& context,
                                                const FetchWatch& watch = {},
                                                const std::string* published = nullptr);
Cancellable<std::filesystem::path> fetch_deno(const std::filesystem::path& target,
                                              const ToolContext& context,
                                              const FetchWatch& watch = {},
                                              const std::string* published = nullptr);
// The paths of ffmpeg and ffprobe inside dir.
Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context, const FetchWatch& watch = {},
    const std::string* published = nullptr);

}  // namespace korvane
