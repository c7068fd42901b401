// Where korvane keeps its tools and config.json: the folder of its own executable.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/cancel.h"
#include "platform/executable_path.h"
#include "tools/release_fetch.h"
#include "tools/tool_context.h"

namespace korvane {

// The context's folder when it names one, else executable_dir().
std::expected<std::filesystem::path, ExecutableDirError> tool_directory(
    const ToolContext& context = {});

// config.json in the tool folder; nullopt when that folder cannot be found.
std::optional<std::filesystem::path> config_file_path(const ToolContext& context = {});

// Full paths of the tools in the tool folder; nullopt when that folder cannot be found.
std::optional<std::filesystem::path> yt_dlp_install_path(const ToolContext& context = {});
std::optional<std::filesystem::path> deno_install_path(const ToolContext& context = {});
std::filesystem::path ffmpeg_install_path(const std::filesystem::path& dir);
std::filesystem::path ffprobe_install_path(const std::filesystem::path& dir);

// Whether the file system has anything at path, links followed; false on any error.
bool tool_exists(const std::filesystem::path& path);

// The tool folder when FFmpeg is in it; nullopt when it is not there or the folder is unknown.
std::optional<std::filesystem::path> ffmpeg_directory(const ToolContext& context = {});

// A yt-dlp that exists in the tool folder, fetched first only when it is missing; the fetch
// reports and stops through watch, and a cancelled one leaves nothing behind.
Cancellable<std::filesystem::path> ensure_yt_dlp(const ToolContext& context = {},
                                                 const FetchWatch& watch = {});

}  // namespace korvane
