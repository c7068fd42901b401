// Which tools are in the tool folder and their versions, each asked of the tool once and then
// kept in tools.json for as long as the file's size and time stay the same.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"
#include "tools/tool_context.h"
#include "tools/tool_records.h"

namespace korvane {

// The version in a tool's answer to --version (-version): "2026.08.19" of yt-dlp's line,
// "2.1.4" of "deno 2.1.4 (stable, ...)", "7.1-essentials_build-www.gyan.dev" of "ffmpeg
// version 7.1-essentials_build-www.gyan.dev Copyright ..."; empty when it holds none.
std::string version_of_answer(Tool tool, std::string_view answer);

// What the tool folder holds of one tool, and of its kept previous copy.
struct InstalledTool {
    Tool tool = Tool::YtDlp;
    bool present = false;
    std::string version;        // empty: it gave none (failure says why) or it is missing
    std::string failure;        // why it gave no version
    std::string channel;        // yt-dlp's, as installed; empty: not known
    bool has_previous = false;  // a copy kept in the folder "previous"
    std::string previous_version;
    bool operator==(const InstalledTool&) const = default;
};

// The four tools in their order (yt-dlp, Deno, FFmpeg, ffprobe). A version is taken from
// records while the file's stamp is the one kept there, otherwise asked of the tool and put into
// records (the caller saves them when they changed).
std::vector<InstalledTool> installed_tools(const ToolContext& context, ToolRecords& records);

// The record of a file just put in place: its stamp and hash, with what is known of it.
ToolRecord record_of(const std::filesystem::path& file, std::string version,
                     std::string release_sha256, std::string channel);

}  // namespace korvane
