// The body of a download job: yt-dlp found or fetched, folder made, yt-dlp run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stop_token>

#include "common/job.h"
#include "common/probe_result.h"
#include "download/download_options.h"
#include "download/format_selector.h"
#include "download/item_choice.h"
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
    ItemChoice choice{};           // a list's items, parts, chapters, streams, live
    // The folder of the FFmpeg that yt-dlp uses; absent when there is none beside korvane.
    std::optional<std::filesystem::path> ffmpeg_directory;
    // What to fetch with FFmpeg, where there is none and the format asks for more with it: a
    // download that must fetch yt-dlp first fetches FFmpeg too, and then uses this.
    std::optional<FormatRequest> format_with_ffmpeg{};
    Language language = Language::English;  // the job's lines stay in it
    ToolContext tools;                      // where yt-dlp lives and where a missing one comes from
    // The card's answer about url, which yt-dlp may start from instead of reading the page (see
    // answer_use); none: it reads the page.
    std::shared_ptr<const ProbeAnswer> answer{};
    // "Retry later": nothing runs before then (a stop ends the wait).
    std::optional<std::chrono::system_clock::time_point> not_before{};
};

// How long the card's answer serves a download. Sites sign the media URLs a page gives for a
// while only (commonly some hours; a few for minutes, ten at the least that korvane knows of),
// and an answer older than that is refused with 403 or 410. Within it the answer saves what
// reading the page costs; a refusal still costs only a second run the normal way.
inline constexpr std::chrono::minutes kAnswerLifetime{10};

// Whether a download starts from the card's answer, or why it reads the page instead.
enum class AnswerUse {
    FromAnswer,
    NoAnswer,
    OtherLink,     // the answer is about another link
    TooOld,        // older than kAnswerLifetime
    OtherYtDlp,    // another yt-dlp answered, or the file changed since
    ReadOtherwise  // the download reads the page through cookies or a proxy, the card did not
};

// What request's answer is good for, with yt_dlp (the one that is to run; nullopt: unknown)
// at now.
AnswerUse answer_use(const DownloadRequest& request, const std::optional<FileStamp>& yt_dlp,
                     std::chrono::steady_clock::time_point now);

// The file's name only: yt-dlp runs in the output folder. A folder in the template would be
// read by yt-dlp, which expands "%", "~" and "$VAR" in it, so that the file could land
// elsewhere than in the folder korvane made.
inline constexpr std::string_view kOutputFileTemplate = "%(title)s.%(ext)s";

// "Use shorter names": the title capped at 150 bytes, which every system's file names hold with
// room for the folder, a number and the extension.
inline constexpr std::string_view kShortOutputFileTemplate = "%(title).150B.%(ext)s";

// The output template the options ask for.
std::string_view output_template_of(const DownloadOptions& options);

// yt-dlp's whole argument list for request, as a run marked with mark gives it (Keep both names
// the file afterwards).
std::vector<std::string> download_arguments(const DownloadRequest& request, std::string_view mark);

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
