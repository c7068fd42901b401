/*
 * Turns a Tool value into its texts; the title falls back on the log name, and the file name is
 * built from it.
 */
#include "tools/tool.h"

#include "platform/tool_assets.h"

namespace korvane {

std::string_view tool_name(Tool tool) {
    switch (tool) {
        case Tool::YtDlp:
            return "yt-dlp";
        case Tool::Deno:
            return "deno";
        case Tool::Ffmpeg:
            return "ffmpeg";
        case Tool::Ffprobe:
            return "ffprobe";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

std::string_view tool_title(Tool tool) {
    switch (tool) {
        case Tool::Deno:
            return "Deno";
        case Tool::Ffmpeg:
            return "FFmpeg";
        case Tool::YtDlp:
        case Tool::Ffprobe:
            break;
    }
    return tool_name(tool);
}

std::string tool_file_name(Tool tool) {
    return executable_file_name(tool_name(tool));
}

}  // namespace korvane
