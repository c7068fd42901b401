#include "download/download_job.h"

#include <filesystem>

#include "common/paths.h"
#include "common/text.h"
#include "yt_dlp/report_lines.h"

namespace korvane {

namespace {

// Fragments of HLS and DASH fetched four at a time: many sites cap what one connection carries,
// and four connections come close to four times that while asking a host for fewer at once than
// a browser opens to it (six).
constexpr std::string_view kConcurrentFragments = "4";

}  // namespace

std::vector<std::string> build_yt_dlp_arguments(
    std::string_view output_template, const FormatRequest& format,
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url,
    const std::vector<std::string>& options, std::string_view mark) {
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
    args.insert(args.end(), options.begin(), options.end());
    // Named, so that yt-dlp uses the FFmpeg beside korvane and never one from elsewhere.
    if (ffmpeg_directory) {
        args.emplace_back("--ffmpeg-location");
        args.emplace_back(path_to_utf8(*ffmpeg_directory));
    }
    args.emplace_back("--concurrent-fragments");
    args.emplace_back(kConcurrentFragments);
    // A link to one video that also names its list gives that video alone; a link to a list
    // gives every item, and an item that fails does not end the others.
    // yt-dlp writes the ANSI code page into a pipe on Windows unless told otherwise.
    for (std::string_view arg :
         {"--no-playlist", "--ignore-errors", "--newline", "--encoding", "utf-8"})
        args.emplace_back(arg);
    args.emplace_back("--progress-template");
    args.emplace_back("download:" + download_report_template(mark));
    args.emplace_back("--progress-template");
    args.emplace_back("postprocess:" + postprocess_report_template(mark));
    args.emplace_back("--");
    args.emplace_back(url);
    return args;
}

}  // namespace korvane
