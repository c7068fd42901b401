// The tools korvane keeps beside itself, named by value rather than by text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

enum class Tool : std::uint8_t { YtDlp, Deno, Ffmpeg, Ffprobe };

// As the log names it, and its file's stem: "yt-dlp", "deno", "ffmpeg", "ffprobe".
std::string_view tool_name(Tool tool);

// As the progress bar names its download: "yt-dlp", "Deno", "FFmpeg", "ffprobe".
std::string_view tool_title(Tool tool);

// Its file in the tool folder: "deno", or "deno.exe" on Windows.
std::string tool_file_name(Tool tool);

}  // namespace korvane
