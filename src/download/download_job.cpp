#include "download/download_job.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "tools/installer.h"
#include "tools/locations.h"
#include "tools/tool.h"
#include "yt_dlp/output_reader.h"
#include "yt_dlp/report_lines.h"
#include "yt_dlp/runner.h"

namespace korvane {

namespace {

// Whether file is in a container for video and FFmpeg's ffprobe, beside ffmpeg, finds no video
// stream in it (a cover picture is none); false when that cannot be told.
bool holds_sound_only(const std::filesystem::path& file,
                      const std::optional<std::filesystem::path>& ffmpeg_directory,
                      std::stop_token stop) {
    if (!ffmpeg_directory) return false;
    const std::string extension = path_to_utf8(file.extension());
    const bool video_container = std::ranges::any_of(kOfferedFormats, [&](const auto& format) {
        return !format.sound_alone && extension.starts_with('.') &&
               std::string_view(extension).substr(1) == format.name;
    });
    const std::filesystem::path ffprobe = *ffmpeg_directory / tool_file_name(Tool::Ffprobe);
    if (!video_container || !tool_exists(ffprobe)) return false;
    bool video = false;
    // The runner runs ffprobe as it runs yt-dlp: its lines in order, a stop ending it.
    const auto probed =
        run_yt_dlp(ffprobe,
                   {"-v", "error", "-select_streams", "v", "-show_entries",
                    "stream=codec_type:stream_disposition=attached_pic", "-of", "csv=p=0", "-i",
                    path_to_utf8(file)},
                   std::move(stop), [&video](std::string_view line, OutputStream stream) {
                       video |= stream == OutputStream::Stdout && trim(line) == "video,0";
                   });
    return probed && !video;
}

// A yt-dlp that could not start because what runs it (python3 for the zip application) is not
// installed says so, where the system says only that a file was not found or env gives 127.
Cancellable<> explain_start_failure(Cancellable<> run, const std::filesystem::path& yt_dlp,
                                    Language language) {
    if (run || is_cancelled(run.error())) return run;
    if (const auto missing = missing_interpreter(yt_dlp))
        return std::unexpected(
            fill_in(tr(language, "yt_dlp_needs_program"), {{"program", *missing}}));
    return run;
}

// Removes what this run fetched and cannot use (a video whose sound was asked for and that has
// none): only a regular file that this run's yt-dlp named in its reports, inside the folder, and
// that was not there when its download began. Anything else stays, and the log says so.
void remove_useless_files(const OutputReaderState& reader, JobEventSender& events) {
    for (const std::string& name : useless_files(reader)) {
        const auto path = file_inside(reader.folder, name);
        std::error_code error;
        const bool regular =
            path && std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, error));
        if (!regular) {
            events.send(
                {JobEvent::Log{"korvane leaves alone a file it did not fetch: " + as_one_line(name),
                               LineKind::Warning}});
            continue;
        }
        std::filesystem::remove(*path, error);
    }
}

}  // namespace

namespace {

// The fetch's view of a job fetching tool: its bytes on the bar, Cancel heard while it comes.
FetchWatch tool_fetch_watch(Tool tool, const std::stop_token& stop, JobEventSender& events) {
    FetchWatch watch;
    watch.cancelled = [&stop] { return stop.stop_requested(); };
    watch.progress = [tool, &events](std::uint64_t received, std::optional<std::uint64_t> total) {
        events.send({JobEvent::Progress{transfer_fraction(received, total),
                                        transfer_text(tool, received, total)}});
    };
    return watch;
}

// yt-dlp as found in the tool folder, or fetched first, said as such from the start; what is
// missing and what to do when it cannot be had. Whether it was fetched, with its path.
Cancellable<std::pair<std::filesystem::path, bool>> find_or_fetch_yt_dlp(
    const DownloadRequest& request, const std::stop_token& stop, JobEventSender& events) {
    events.send({JobEvent::Log{std::string(tr(request.language, "checking_yt_dlp"))}});
    const auto path = tool_path(request.tools, Tool::YtDlp);
    const bool missing = path && !tool_exists(*path);
    // The checksum and the release's redirects come before any byte: the stage is told first.
    if (missing) events.send({JobEvent::StageChanged{Stage::FetchingYtDlp}});
    auto yt_dlp = ensure_yt_dlp(request.tools, tool_fetch_watch(Tool::YtDlp, stop, events));
    if (missing) events.send({JobEvent::Progress{0.0f}});  // the video's turn
    if (!yt_dlp && !is_cancelled(yt_dlp.error()))
        return std::unexpected(
            caused_by(Failure{FailureCode::YtDlpUnavailable}, std::move(yt_dlp.error())));
    if (!yt_dlp) return std::unexpected(yt_dlp.error());
    return std::pair{std::move(*yt_dlp), missing};
}

// FFmpeg with ffprobe, fetched for a format that asks for it on a first start; a fetch that
// fails leaves the download to go on without, and the log says why. Cancelled only by Cancel.
Cancellable<> fetch_ffmpeg_for(DownloadRequest& request, const std::stop_token& stop,
                               JobEventSender& events) {
    if (request.ffmpeg_directory || !request.format_with_ffmpeg || !request.tools.directory)
        return {};
    events.send({JobEvent::StageChanged{Stage::FetchingFfmpeg}});
    auto pair = fetch_ffmpeg(*request.tools.directory, request.tools,
                             tool_fetch_watch(Tool::Ffmpeg, stop, events));
    events.send({JobEvent::Progress{0.0f}});
    if (!pair && is_cancelled(pair.error())) return std::unexpected(pair.error());
    if (!pair) {
        events.send({JobEvent::Log{std::string(tr(request.language, "ffmpeg_fetch_failed")) + " " +
                                       error_text(pair.error(), request.language),
                                   LineKind::Warning}});
        return {};
    }
    request.ffmpeg_directory = *request.tools.directory;
    request.format = std::move(*request.format_with_ffmpeg);
    request.format_with_ffmpeg.reset();
    return {};
}

// The output folder, absolute and made.
Cancellable<std::filesystem::path> make_output_folder(const DownloadRequest& request) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(utf8_to_path(request.output_directory), error);
    if (!error) std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(Failure{FailureCode::OutputFolderNotMade, request.output_directory,
                                       os_error_text(error)});
    return folder;
}

// The options as yt-dlp's arguments; a cookies file is named absolutely, since yt-dlp reads it
// from the output folder.
std::vector<std::string> option_arguments_of(const DownloadRequest& request) {
    DownloadOptions chosen = request.options;
    if (chosen.cookies == CookieSource::File) {
        std::error_code unresolved;
        const auto file =
            std::filesystem::absolute(utf8_to_path(trim(chosen.cookies_file)), unresolved);
        if (!unresolved) chosen.cookies_file = path_to_utf8(file);
    }
    return option_arguments(chosen, request.video_format, request.ffmpeg_directory.has_value());
}

// What one run of yt-dlp needs besides its own arguments.
struct YtDlpRun {
    const DownloadRequest& request;
    const std::filesystem::path& yt_dlp;
    const std::filesystem::path& folder;  // it runs in, and writes into
    const std::optional<std::filesystem::path>& ffmpeg;
    const std::string& mark;  // this run's: only lines that carry it tell korvane anything
    const std::stop_token& stop;
};

// Keep both: only yt-dlp knows the name, once it has read the page. It is asked for it first
// (a --print of the name reads the page and downloads nothing); when the file is in the
// folder, the download gets the first free "name (n)". A number in every name (an autonumber
// or a date in the template) would rename files that clash with nothing, and letting yt-dlp
// find the file would have it embed the options' details into the file that is to be kept. A
// link to a list keeps yt-dlp's skip: one template cannot number its items apart. The
// template to download with; a failure of the asking run, its lines told as a download's.
Cancellable<std::string> template_keeping_both(const YtDlpRun& run,
                                               std::vector<std::string> options,
                                               JobEventSender& events) {
    std::string output_template(kOutputFileTemplate);
    options.insert(options.end(), {"--print", filename_report_template(run.mark)});
    std::vector<std::pair<std::string, OutputStream>> lines;
    auto asked = explain_start_failure(
        run_yt_dlp(
            run.yt_dlp,
            build_yt_dlp_arguments(output_template, run.request.format, run.ffmpeg, run.request.url,
                                   options, run.mark),
            run.stop,
            [&lines](std::string_view line, OutputStream stream) {
                lines.emplace_back(trim_end(line), stream);
            },
            run.folder),
        run.yt_dlp, run.request.language);
    if (!asked) {
        auto reader = make_output_reader_state(events, run.mark, run.folder);
        for (const auto& [line, stream] : lines)
            handle_output_line(line, stream, reader);
        return std::unexpected(asked.error());
    }
    std::vector<std::string> names;
    for (const auto& [line, stream] : lines) {
        if (stream != OutputStream::Stdout) continue;
        const auto answer = parse_report_line(line, run.mark);
        if (const auto* name = answer ? std::get_if<FilenameAnswer>(&*answer) : nullptr)
            names.push_back(name->file);
    }
    if (names.size() != 1) return output_template;
    const auto named = file_inside(run.folder, names.front());  // within the folder it runs in
    if (const auto numbered =
            named ? numbered_name_if_taken(*named, run.request.video_format) : std::nullopt)
        output_template = output_template_for(*numbered);
    return output_template;
}

// The download itself, its lines turned into events; what was fetched for nothing goes, and a
// source of sound alone asked for as video is told as such.
Cancellable<> download_with(const YtDlpRun& run, const std::string& output_template,
                            const std::vector<std::string>& options, JobEventSender& events) {
    auto args = build_yt_dlp_arguments(output_template, run.request.format, run.ffmpeg,
                                       run.request.url, options, run.mark);
    auto reader = make_output_reader_state(events, run.mark, run.folder);
    reader.container = run.request.video_format;
    reader.there_before = names_in_folder(run.folder);
    auto outcome = explain_start_failure(run_yt_dlp(
                                             run.yt_dlp, std::move(args), run.stop,
                                             [&reader](std::string_view line, OutputStream stream) {
                                                 handle_output_line(line, stream, reader);
                                             },
                                             run.folder),
                                         run.yt_dlp, run.request.language);
    remove_useless_files(reader, events);
    // It lands as a video file without a picture.
    const auto final_file =
        reader.final_file.empty() ? std::nullopt : file_inside(run.folder, reader.final_file);
    if (outcome && !reader.list.is_list() && final_file &&
        holds_sound_only(*final_file, run.ffmpeg, run.stop))
        events.send(
            {JobEvent::StageChanged{Stage::SoundOnly, StreamRole::Whole, reader.final_file}});
    return outcome;
}

}  // namespace

Cancellable<> run_download(const DownloadRequest& asked, std::stop_token stop,
                           JobEventSender& events) {
    const auto found = find_or_fetch_yt_dlp(asked, stop, events);
    if (!found) return std::unexpected(found.error());
    DownloadRequest request = asked;
    if (found->second)  // a first start: what the format needs comes with yt-dlp
        if (auto fetched = fetch_ffmpeg_for(request, stop, events); !fetched) return fetched;
    const std::filesystem::path* const yt_dlp = &found->first;
    const std::string using_line =
        std::string(tr(request.language, "using_yt_dlp_at")) + " " + path_to_utf8(*yt_dlp);
    if (!events.send({JobEvent::Log{using_line}}))
        return std::unexpected(Failure{FailureCode::JobEventsNotSent});
    const auto folder = make_output_folder(request);
    if (!folder) return std::unexpected(folder.error());
    const auto options = option_arguments_of(request);
    events.send({JobEvent::StageChanged{Stage::ReadingPage}});
    // yt-dlp writes into the folder it runs in, which is the one made above; a relative path
    // it is given would be read from there.
    std::optional<std::filesystem::path> ffmpeg = request.ffmpeg_directory;
    std::error_code unresolved;
    if (ffmpeg) ffmpeg = std::filesystem::absolute(*ffmpeg, unresolved);
    const auto mark = make_run_mark();
    if (!mark) return std::unexpected(Failure{FailureCode::YtDlpNotStarted, {}, mark.error()});
    const YtDlpRun run{request, *yt_dlp, *folder, ffmpeg, *mark, stop};
    std::string output_template(kOutputFileTemplate);
    if (request.options.existing_file == ExistingFile::KeepBoth) {
        auto kept = template_keeping_both(run, options, events);
        if (!kept) return std::unexpected(kept.error());
        output_template = std::move(*kept);
    }
    return download_with(run, output_template, options, events);
}

}  // namespace korvane
