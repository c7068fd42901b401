// Where korvane keeps its tools and config.json: the context's tool folder, by default the
// folder of its own executable.
#pragma once

#include <filesystem>
#include <optional>

#include "common/cancel.h"
#include "tools/release_fetch.h"
#include "tools/tool.h"
#include "tools/tool_context.h"

namespace korvane {

// config.json in the tool folder; nullopt when that folder is unknown.
std::optional<std::filesystem::path> config_file_path(const ToolContext& context);

// The tool's file in the tool folder; nullopt when that folder is unknown.
std::optional<std::filesystem::path> tool_path(const ToolContext& context, Tool tool);

// Whether the file system has anything at path, links followed; false on any error.
bool tool_exists(const std::filesystem::path& path);

// The tool folder when FFmpeg is in it; nullopt when it is not there or the folder is unknown.
std::optional<std::filesystem::path> ffmpeg_directory(const ToolContext& context);

// A yt-dlp that exists in the tool folder, fetched first only when it is missing; the fetch
// reports and stops through watch, and a cancelled one leaves nothing behind.
Cancellable<std::filesystem::path> ensure_yt_dlp(const ToolContext& context,
                                                 const FetchWatch& watch = {});

}  // namespace korvane
