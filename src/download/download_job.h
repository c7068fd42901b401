// The body of a download job: yt-dlp found or fetched, folder made, yt-dlp run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stop_token>

#include "common/job.h"
#include "download/download_options.h"
#include "download/format_selector.h"
#include "localization/catalogue.h"
#include "tools/tool_context.h"

namespace korvane {

// What one download needs, as it was when Download was pressed.
struct DownloadRequest {
    std::string url;               // trimmed
    std::string output_directory;  // trimmed, not empty, a leading "~" read as the home folder
    FormatRequest format;          // what yt-dlp fetches and makes of it
    std::string video_format{};    // the format's name as chosen, which some options depend on
    DownloadOptions options{};     // subtitles, embedded details, cookies, limits, name clashes
    // The folder of the FFmpeg that yt-dlp uses; absent when there is none beside korvane.
    std::optional<std::filesystem::path> ffmpeg_directory;
    // What to fetch with FFmpeg, where there is none and the format asks for more with it: a
    // download that must fetch yt-dlp first fetches FFmpeg too, and then uses this.
    std::optional<FormatRequest> format_with_ffmpeg{};
    Language language = Language::English;  // the job's lines stay in it
    ToolContext tools;                      // where yt-dlp lives and where a missing one comes from
};

// The file's name only: yt-dlp runs in the output folder. A folder in the template would be
// read by yt-dlp, which expands "%", "~" and "$VAR" in it, so that the file could land
// elsewhere than in the folder korvane made.
inline constexpr std::string_view kOutputFileTemplate = "%(title)s.%(ext)s";

// yt-dlp's arguments; the URL comes last, after "--", so it is never read as an option.
// A blank sort or selector is left out; options (option_arguments) follow the format's. yt-dlp
// reports progress and each post-processor through korvane's templates, marked with the run's
// mark (see yt_dlp/report_lines.h).
std::vector<std::string> build_yt_dlp_arguments(
    std::string_view output_template, const FormatRequest& format,
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url,
    const std::vector<std::string>& options = {}, std::string_view mark = {});

// Runs the download to its end or until stop is requested; what happens goes to events.
Cancellable<> run_download(const DownloadRequest& request, std::stop_token stop,
                           JobEventSender& events);

}  // namespace korvane
