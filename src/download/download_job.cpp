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
    const auto probed = run_yt_dlp(ffprobe,
                                   {"-v", "error", "-select_streams", "v", "-show_entries",
                                    "stream=codec_type:stream_disposition=attached_pic", "-of",
                                    "csv=p=0", "-i", path_to_utf8(file)},
                                   std::move(stop), [&video](std::string_view line, OutputStream) {
                                       video |= trim(line) == "video,0";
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
    // Keep both: only yt-dlp knows the name, once it has read the page. It is asked for it first
    // ("--print filename" reads the page and downloads nothing); when the file is in the folder,
    // the download gets the first free "name (n)". A number in every name (an autonumber or a
    // date in the template) would rename files that clash with nothing, and letting yt-dlp find
    // the file would have it embed the options' details into the file that is to be kept. A
    // link to a list keeps yt-dlp's skip: one template cannot number its items apart.
    if (request.options.existing_file == ExistingFile::KeepBoth) {
        auto asking = options;
        asking.insert(asking.end(), {"--print", "filename"});
        std::vector<std::string> lines;
        auto asked =
            explain_start_failure(run_yt_dlp(
                                      *yt_dlp,
                                      build_yt_dlp_arguments(output_template, request.format,
                                                             ffmpeg, request.url, asking),
                                      stop,
                                      [&lines](std::string_view line, OutputStream) {
                                          lines.emplace_back(trim_end(line));
                                      },
                                      folder),
                                  *yt_dlp, request.language);
        if (!asked) {  // its lines tell why, as those of a download would
            auto reader = make_output_reader_state(events);
            for (const std::string& line : lines)
                handle_output_line(line, reader);
            return asked;
        }
        std::erase_if(lines, [](const std::string& line) {
            // A warning may go on over lines that start with blanks.
            return line.empty() || line.starts_with(' ') || line.starts_with("WARNING: ") ||
                   line.starts_with("ERROR: ");
        });
        if (lines.size() == 1) {  // a name within the folder yt-dlp runs in
            if (const auto numbered = numbered_name_if_taken(folder / utf8_to_path(lines.front()),
                                                             request.video_format))
                output_template = output_template_for(*numbered);
        }
    }
    auto args =
        build_yt_dlp_arguments(output_template, request.format, ffmpeg, request.url, options);
    auto reader = make_output_reader_state(events);
    auto outcome = explain_start_failure(
        run_yt_dlp(
            *yt_dlp, std::move(args), stop,
            [&reader](std::string_view line, OutputStream) { handle_output_line(line, reader); },
            folder),
        *yt_dlp, request.language);
    for (const std::string& file : reader.useless_files) {
        std::error_code ignored;
        std::filesystem::remove(folder / utf8_to_path(file), ignored);  // names are relative
    }
    // A source of sound alone asked for as video lands as a video file without a picture.
    if (outcome && !reader.playlist.progress().is_list() && !reader.final_file.empty() &&
        holds_sound_only(folder / utf8_to_path(reader.final_file), ffmpeg, stop))
        events.send(
            {JobEvent::StageChanged{Stage::SoundOnly, StreamRole::Whole, reader.final_file}});
    return outcome;
}

}  // namespace korvane
