// Bringing the tools onto the disk: verified release downloads and their extraction.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/cancel.h"
#include "tools/tool_context.h"

namespace korvane {

// How the caller follows a fetch and stops it. Both run on the fetching thread.
struct FetchWatch {
    // Polled at least every 100 ms; once true, the fetch ends with Cancelled and writes
    // nothing.
    std::function<bool()> cancelled;
    // The asset's bytes so far and its announced size, a few times a second.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;

    bool is_cancelled() const { return cancelled && cancelled(); }
};

// The whole body of an HTTPS GET of url, or the request's error text.
Cancellable<std::string> fetch_release(std::string_view url, std::chrono::milliseconds timeout,
                                       const std::filesystem::path& ca_file = {});

// The asset's bytes, once their SHA-256 matches the checksum published with them.
Cancellable<std::string> fetch_verified(const ReleaseSource& source,
                                        const std::filesystem::path& ca_file = {},
                                        const FetchWatch& watch = {});

// Each writes nothing unless the download verified (and was not cancelled), and replaces its
// files atomically.
Cancellable<std::filesystem::path> fetch_yt_dlp(const std::filesystem::path& target,
                                                const ToolContext& context = {},
                                                const FetchWatch& watch = {});
Cancellable<std::filesystem::path> fetch_deno(const std::filesystem::path& target,
                                              const ToolContext& context = {},
                                              const FetchWatch& watch = {});
// The paths of ffmpeg and ffprobe inside dir.
Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context = {},
    const FetchWatch& watch = {});

}  // namespace korvane
