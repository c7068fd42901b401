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

Cancellable<> run_download(const DownloadRequest& request, std::stop_token stop,
                           JobEventSender& events) {
    events.send({JobEvent::Log{std::string(tr(request.language, "checking_yt_dlp"))}});
    // A missing yt-dlp is fetched first: its bytes on the bar, Cancel heard while it comes.
    FetchWatch watch;
    watch.cancelled = [&stop] { return stop.stop_requested(); };
    bool fetched = false;
    watch.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        if (!fetched) events.send({JobEvent::StageChanged{Stage::FetchingYtDlp}});
        fetched = true;
        events.send({JobEvent::Progress{transfer_fraction(received, total),
                                        transfer_text(Tool::YtDlp, received, total)}});
    };
    auto yt_dlp = ensure_yt_dlp(request.tools, watch);
    if (fetched) events.send({JobEvent::Progress{0.0f}});  // the video's turn
    if (!yt_dlp && !is_cancelled(yt_dlp.error()))          // say what is missing and what to do
        return std::unexpected(fill_in(tr(request.language, "yt_dlp_unavailable"),
                                       {{"reason", error_text(yt_dlp.error())}}));
    if (!yt_dlp) return std::unexpected(yt_dlp.error());

    const std::string using_line =
        std::string(tr(request.language, "using_yt_dlp_at")) + " " + path_to_utf8(*yt_dlp);
    if (!events.send({JobEvent::Log{using_line}}))
        return std::unexpected(std::string("Failed to send message: sending on a closed channel"));

    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(utf8_to_path(request.output_directory), error);
    if (!error) std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected("Failed to create output folder: " + os_error_text(error));

    DownloadOptions chosen = request.options;
    if (chosen.cookies == CookieSource::File) {  // read by yt-dlp from the output folder
        std::error_code unresolved;
        const auto file =
            std::filesystem::absolute(utf8_to_path(trim(chosen.cookies_file)), unresolved);
        if (!unresolved) chosen.cookies_file = path_to_utf8(file);
    }
    const auto options =
        option_arguments(chosen, request.video_format, request.ffmpeg_directory.has_value());
    events.send({JobEvent::StageChanged{Stage::ReadingPage}});
    // yt-dlp writes into the folder it runs in, which is the one made above; a relative path
    // it is given would be read from there.
    std::optional<std::filesystem::path> ffmpeg = request.ffmpeg_directory;
    if (ffmpeg) ffmpeg = std::filesystem::absolute(*ffmpeg, error);
    std::string output_template(kOutputFileTemplate);
    // This run's mark: only lines that carry it tell korvane anything (yt_dlp/report_lines.h).
    auto mark = make_run_mark();
    if (!mark) return std::unexpected("Failed to start yt-dlp: " + mark.error());
    // Keep both: only yt-dlp knows the name, once it has read the page. It is asked for it first
    // (a --print of the name reads the page and downloads nothing); when the file is in the
    // folder, the download gets the first free "name (n)". A number in every name (an
    // autonumber or a date in the template) would rename files that clash with nothing, and
    // letting yt-dlp find the file would have it embed the options' details into the file that
    // is to be kept. A link to a list keeps yt-dlp's skip: one template cannot number its items
    // apart.
    if (request.options.existing_file == ExistingFile::KeepBoth) {
        auto asking = options;
        asking.insert(asking.end(), {"--print", filename_report_template(*mark)});
        std::vector<std::pair<std::string, OutputStream>> lines;
        auto asked =
            explain_start_failure(run_yt_dlp(
                                      *yt_dlp,
                                      build_yt_dlp_arguments(output_template, request.format,
                                                             ffmpeg, request.url, asking, *mark),
                                      stop,
                                      [&lines](std::string_view line, OutputStream stream) {
                                          lines.emplace_back(trim_end(line), stream);
                                      },
                                      folder),
                                  *yt_dlp, request.language);
        if (!asked) {  // its lines tell why, as those of a download would
            auto reader = make_output_reader_state(events, *mark, folder);
            for (const auto& [line, stream] : lines)
                handle_output_line(line, stream, reader);
            return asked;
        }
        std::vector<std::string> names;
        for (const auto& [line, stream] : lines) {
            if (stream != OutputStream::Stdout) continue;
            const auto answer = parse_report_line(line, *mark);
            if (const auto* name = answer ? std::get_if<FilenameAnswer>(&*answer) : nullptr)
                names.push_back(name->file);
        }
        if (names.size() == 1) {  // a name within the folder yt-dlp runs in
            const auto named = file_inside(folder, names.front());
            if (const auto numbered =
                    named ? numbered_name_if_taken(*named, request.video_format) : std::nullopt)
                output_template = output_template_for(*numbered);
        }
    }
    auto args = build_yt_dlp_arguments(output_template, request.format, ffmpeg, request.url,
                                       options, *mark);
    auto reader = make_output_reader_state(events, *mark, folder);
    reader.container = request.video_format;
    auto outcome = explain_start_failure(run_yt_dlp(
                                             *yt_dlp, std::move(args), stop,
                                             [&reader](std::string_view line, OutputStream stream) {
                                                 handle_output_line(line, stream, reader);
                                             },
                                             folder),
                                         *yt_dlp, request.language);
    remove_useless_files(reader, events);
    // A source of sound alone asked for as video lands as a video file without a picture.
    const auto final_file =
        reader.final_file.empty() ? std::nullopt : file_inside(folder, reader.final_file);
    if (outcome && !reader.list.is_list() && final_file &&
        holds_sound_only(*final_file, ffmpeg, stop))
        events.send(
            {JobEvent::StageChanged{Stage::SoundOnly, StreamRole::Whole, reader.final_file}});
    return outcome;
}

}  // namespace korvane
