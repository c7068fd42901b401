#include "download/download_job.h"

#include <filesystem>

#include "common/paths.h"
#include "common/text.h"

namespace korvane {

std::string build_output_template(std::string_view output_directory) {
    constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string result;
    result.reserve(output_directory.size() + 1 + kOutputFileTemplate.size());
    // yt-dlp expands "%" in the whole template: "%%" keeps the folder's own "%" literal.
    for (const char c : output_directory) {
        result.push_back(c);
        if (c == '%') result.push_back('%');
    }
    // A backslash separates only where it is the platform's separator; on Linux it is part of
    // the last name.
    if (!result.ends_with('/') && !result.ends_with(kSeparator)) result.push_back(kSeparator);
    result += kOutputFileTemplate;
    return result;
}

std::vector<std::string> build_yt_dlp_arguments(
    std::string_view output_template, const FormatRequest& format,
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url) {
    std::vector<std::string> args{"-o", std::string(output_template)};
    if (!trim(format.sort).empty()) {
        args.emplace_back("-S");
        args.emplace_back(format.sort);
    }
    if (!trim(format.selector).empty()) {
        args.emplace_back("-f");
        args.emplace_back(format.selector);
    }
    args.insert(args.end(), format.finish.begin(), format.finish.end());
    // Named, so that yt-dlp uses the FFmpeg beside korvane and never one from elsewhere.
    if (ffmpeg_directory) {
        args.emplace_back("--ffmpeg-location");
        args.emplace_back(path_to_utf8(*ffmpeg_directory));
    }
    // A link to one video that also names its list gives that video alone; a link to a list
    // gives every item, and an item that fails does not end the others.
    // yt-dlp writes the ANSI code page into a pipe on Windows unless told otherwise.
    for (std::string_view arg : {"--no-playlist", "--ignore-errors", "--newline", "--encoding",
                                 "utf-8", "--progress-template"})
        args.emplace_back(arg);
    args.emplace_back(kProgressTemplate);
    args.emplace_back("--");
    args.emplace_back(url);
    return args;
}

}  // namespace korvane
