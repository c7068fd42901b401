// The body of a download's worker thread: yt-dlp found or fetched, folder made, yt-dlp run,
// one Finished event at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/download_event.h"
#include "download/format_selector.h"
#include "localization/catalogue.h"
#include "tools/tool_context.h"

namespace korvane {

struct DownloadJob {
    DownloadEventSender event_sender;
    CancelReceiver cancel_receiver;
    std::string url;               // trimmed
    std::string output_directory;  // trimmed, not empty
    FormatRequest format;          // what yt-dlp fetches and makes of it
    // The folder of the FFmpeg that yt-dlp uses; absent when there is none beside korvane.
    std::optional<std::filesystem::path> ffmpeg_directory;
    Language language;  // as when Download was pressed: the job's lines stay in it
    ToolContext tools;  // where yt-dlp lives and where a missing one comes from
};

inline constexpr std::string_view kOutputFileTemplate = "%(title)s.%(ext)s";
inline constexpr std::string_view kProgressTemplate =
    "[download] %(progress._percent_str)s of %(progress._total_bytes_str)s at "
    "%(progress._speed_str)s ETA %(progress._eta_str)s";

// The folder, its "%" doubled so that yt-dlp takes it literally, joined with the file
// template; no separator is doubled.
std::string build_output_template(std::string_view output_directory);

// yt-dlp's arguments; the URL comes last, after "--", so it is never read as an option.
// A blank sort or selector is left out.
std::vector<std::string> build_yt_dlp_arguments(
    std::string_view output_template, const FormatRequest& format,
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url);

void run_download_job(DownloadJob job);

}  // namespace korvane
