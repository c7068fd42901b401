// Bringing the tools onto the disk: verified release downloads and their extraction.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "tools/tool_context.h"

namespace korvane {

// The whole body of an HTTPS GET of url, or the request's error text.
std::expected<std::string, std::string> fetch_release(std::string_view url,
                                                      std::chrono::milliseconds timeout,
                                                      const std::filesystem::path& ca_file = {});

// The asset's bytes, once their SHA-256 matches the checksum published with them.
std::expected<std::string, std::string> fetch_verified(const ReleaseSource& source,
                                                       const std::filesystem::path& ca_file = {});

// Each writes nothing unless the download verified, and replaces its files atomically.
std::expected<std::filesystem::path, std::string> fetch_yt_dlp(const std::filesystem::path& target,
                                                               const ToolContext& context = {});
std::expected<std::filesystem::path, std::string> fetch_deno(const std::filesystem::path& target,
                                                             const ToolContext& context = {});
// The paths of ffmpeg and ffprobe inside dir.
std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context = {});

}  // namespace korvane
