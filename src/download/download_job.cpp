#include "download/download_job.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/paths.h"
#include "common/text.h"
#include "platform/os_error.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "settings/config.h"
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
            caused_by(Failure{FailureCode::YtDlpUnavailable,
                              tool_file_name(Tool::YtDlp)},  // yt-dlp.exe on Windows
                      std::move(yt_dlp.error())));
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
    auto args =
        option_arguments(chosen, request.video_format, request.ffmpeg_directory.has_value());
    const auto chosen_args = choice_arguments(request.choice);
    args.insert(args.end(), chosen_args.begin(), chosen_args.end());
    return args;
}

// What one run of yt-dlp needs besides its own arguments.
struct YtDlpRun {
    const DownloadRequest& request;
    const std::filesystem::path& yt_dlp;
    const std::filesystem::path& folder;  // it runs in, and writes into
    const std::optional<std::filesystem::path>& ffmpeg;
    const std::string& mark;  // this run's: only lines that carry it tell korvane anything
    const std::stop_token& stop;
    // The card's answer as a file that yt-dlp starts from; null: it reads the page.
    const std::filesystem::path* info_json = nullptr;
    struct HeldEvents* held = nullptr;  // of a run from the answer, which may be run again
};

// The events of a run from the card's answer: all go on at once but its failures, which are held
// until it is known whether the run stands or is made again the normal way.
struct HeldEvents {
    JobEventSender& out;
    std::pair<JobEventSender, JobEventReceiver> channel = make_channel<JobEvent>();
    std::vector<JobEvent> failures{};

    void pass() {
        while (auto event = channel.second.try_recv()) {
            if (std::holds_alternative<JobEvent::Failure>(event->kind))
                failures.push_back(std::move(*event));
            else
                out.send(std::move(*event));
        }
    }
};

// Where a run's reader sends what it reads.
JobEventSender& reader_events(const YtDlpRun& run, JobEventSender& events) {
    return run.held ? run.held->channel.first : events;
}

// yt-dlp's arguments for the run: from the answer's file instead of the URL (yt-dlp ignores a
// URL given with it), else as built.
std::vector<std::string> arguments_of(const YtDlpRun& run, const std::string& output_template,
                                      const std::vector<std::string>& options) {
    auto args = build_yt_dlp_arguments(output_template, run.request.format, run.ffmpeg,
                                       run.request.url, options, run.mark);
    if (run.info_json) {
        args.resize(args.size() - 2);  // "--" and the URL
        args.emplace_back("--load-info-json");
        args.emplace_back(path_to_utf8(*run.info_json));
    }
    return args;
}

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
    std::string output_template(output_template_of(run.request.options));
    options.insert(options.end(), {"--print", filename_report_template(run.mark)});
    std::vector<std::pair<std::string, OutputStream>> lines;
    auto asked =
        explain_start_failure(run_yt_dlp(
                                  run.yt_dlp, arguments_of(run, output_template, options), run.stop,
                                  [&lines](std::string_view line, OutputStream stream) {
                                      lines.emplace_back(trim_end(line), stream);
                                  },
                                  run.folder),
                              run.yt_dlp, run.request.language);
    if (!asked) {
        auto reader = make_output_reader_state(reader_events(run, events), run.mark, run.folder);
        for (const auto& [line, stream] : lines)
            handle_output_line(line, stream, reader);
        if (run.held) run.held->pass();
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

// The download archive's file in the output folder: where the videos are, so that it goes with
// them when the folder is moved or deleted, and another folder starts afresh.
constexpr std::string_view kArchiveFileName = "yt-dlp-archive.txt";

// A file name for yt-dlp's output templates, whose "%" must be doubled to stay itself.
std::string literal_template(const std::filesystem::path& file) {
    std::string result;
    for (const char c : path_to_utf8(file)) {
        result.push_back(c);
        if (c == '%') result.push_back('%');
    }
    return result;
}

// Skip what was downloaded before: yt-dlp's archive, and the file its list end reports go to
// (removed after the run; under the system's temporary folder, never among the videos).
struct ArchiveRun {
    std::filesystem::path list_ends;
    ~ArchiveRun() {
        std::error_code ignored;
        if (!list_ends.empty()) std::filesystem::remove(list_ends, ignored);
    }
};

std::vector<std::string> archive_arguments(const YtDlpRun& run, ArchiveRun& archive) {
    if (!run.request.options.skip_recorded) return {};
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::vector<std::string> args{"--download-archive",
                                  path_to_utf8(run.folder / kArchiveFileName)};
    if (error) return args;  // the counts of a list are then not known; the skip still holds
    archive.list_ends = temporary / ("korvane-" + run.mark + ".lists");
    args.insert(args.end(), {"--print-to-file", "playlist:" + list_end_report_template(run.mark),
                             literal_template(archive.list_ends)});
    return args;
}

// What a download's run came to, and whether anything of the media arrived in it.
struct Attempt {
    Cancellable<> outcome;
    bool fetched = false;
};

// The download itself, its lines turned into events; what was fetched for nothing goes, and a
// source of sound alone asked for as video is told as such.
Attempt download_with(const YtDlpRun& run, const std::string& output_template,
                      std::vector<std::string> options, JobEventSender& events) {
    ArchiveRun archive;
    const std::vector<std::string> archiving = archive_arguments(run, archive);
    options.insert(options.end(), archiving.begin(), archiving.end());
    auto args = arguments_of(run, output_template, options);
    auto reader = make_output_reader_state(reader_events(run, events), run.mark, run.folder);
    reader.container = run.request.video_format;
    reader.there_before = names_in_folder(run.folder);
    auto outcome =
        explain_start_failure(run_yt_dlp(
                                  run.yt_dlp, std::move(args), run.stop,
                                  [&reader, &run](std::string_view line, OutputStream stream) {
                                      handle_output_line(line, stream, reader);
                                      if (run.held) run.held->pass();
                                  },
                                  run.folder),
                              run.yt_dlp, run.request.language);
    if (run.held) run.held->pass();
    const bool fetched = reader.item_fetched || !reader.final_file.empty() ||
                         !reader.fetched_files.empty() || reader.list.is_list();
    remove_useless_files(reader, events);
    if (run.request.options.skip_recorded) {
        // Only yt-dlp writes the file, and only its marked lines count.
        const auto list_ends = archive.list_ends.empty()
                                   ? std::nullopt
                                   : read_file_capped(archive.list_ends, std::uintmax_t{1} << 20);
        finish_archive_run(list_ends.value_or(""), outcome.has_value(), reader);
    }
    // It lands as a video file without a picture.
    const auto final_file =
        reader.final_file.empty() ? std::nullopt : file_inside(run.folder, reader.final_file);
    if (outcome && !reader.list.is_list() && final_file &&
        holds_sound_only(*final_file, run.ffmpeg, run.stop))
        events.send(
            {JobEvent::StageChanged{Stage::SoundOnly, StreamRole::Whole, reader.final_file}});
    return {std::move(outcome), fetched};
}

// One whole download: asked for the name first when both files are kept, then fetched.
Attempt download_once(const YtDlpRun& run, const std::vector<std::string>& options,
                      JobEventSender& events) {
    std::string output_template(output_template_of(run.request.options));
    if (run.request.options.existing_file == ExistingFile::KeepBoth) {
        auto kept = template_keeping_both(run, options, events);
        if (!kept) return {std::unexpected(kept.error()), false};
        output_template = std::move(*kept);
    }
    // Each part is a file of its own, named for the span it holds.
    if (!run.request.choice.parts.empty()) output_template = part_output_template(output_template);
    return download_with(run, output_template, options, events);
}

// The catalogue's words for why the answer is not used.
std::string_view answer_unused_key(AnswerUse use) {
    switch (use) {
        case AnswerUse::OtherLink:
            return "answer_unused_other_link";
        case AnswerUse::TooOld:
            return "answer_unused_too_old";
        case AnswerUse::OtherYtDlp:
            return "answer_unused_other_yt_dlp";
        case AnswerUse::ReadOtherwise:
            return "answer_unused_read_otherwise";
        case AnswerUse::FromAnswer:
        case AnswerUse::NoAnswer:
            break;
    }
    return {};
}

// The answer as a private file for yt-dlp to start from, when it serves; the log says which
// way the download goes.
std::optional<PrivateFile> answer_file_for(const DownloadRequest& request,
                                           const std::filesystem::path& yt_dlp,
                                           JobEventSender& events) {
    const auto now = std::chrono::steady_clock::now();
    const AnswerUse use = answer_use(request, file_stamp(yt_dlp), now);
    if (use == AnswerUse::NoAnswer) return std::nullopt;
    if (use != AnswerUse::FromAnswer) {
        events.send(
            {JobEvent::Log{fill_in(tr(request.language, answer_unused_key(use)),
                                   {{"minutes", std::to_string(kAnswerLifetime.count())}})}});
        return std::nullopt;
    }
    auto file = PrivateFile::write("info.json", request.answer->info_json);
    // yt-dlp expands "~", "$NAME" and "%NAME%" in the name it is given.
    const std::string name = file ? path_to_utf8(file->path()) : std::string();
    if (file && name.find_first_of("$%~") != std::string::npos)
        file = std::unexpected(std::string("the temporary folder's name holds $, % or ~"));
    if (!file) {
        events.send({JobEvent::Log{
            fill_in(tr(request.language, "answer_unused_not_written"), {{"reason", file.error()}}),
            LineKind::Warning}});
        return std::nullopt;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - request.answer->asked).count();
    events.send({JobEvent::Log{
        fill_in(tr(request.language, "answer_used"), {{"seconds", std::to_string(seconds)}})}});
    return std::move(*file);
}

// yt-dlp's words for why the run from the answer failed, else the run's own.
std::string failure_words(const HeldEvents& held, const Cancellable<>& outcome) {
    for (auto it = held.failures.rbegin(); it != held.failures.rend(); ++it)
        if (const auto* failure = std::get_if<JobEvent::Failure>(&it->kind))
            if (!failure->reason.empty()) return failure->reason;
    return outcome ? std::string() : error_text(outcome.error());
}

// "Retry later": waits until the request's time, or until stop.
Cancellable<> wait_until_due(const DownloadRequest& request, const std::stop_token& stop,
                             JobEventSender& events) {
    if (!request.not_before) return {};
    events.send({JobEvent::StageChanged{Stage::WaitingToRetry}});
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_until(lock, stop, *request.not_before, [] { return false; });
    if (stop.stop_requested()) return std::unexpected(Cancelled{});
    return {};
}

// The ffmpeg folder as yt-dlp is told it: absolute, since yt-dlp runs in the output folder.
std::optional<std::filesystem::path> absolute_ffmpeg(const DownloadRequest& request) {
    std::optional<std::filesystem::path> ffmpeg = request.ffmpeg_directory;
    std::error_code unresolved;
    if (ffmpeg) ffmpeg = std::filesystem::absolute(*ffmpeg, unresolved);
    return ffmpeg;
}

}  // namespace

std::string_view output_template_of(const DownloadOptions& options) {
    return options.short_names ? kShortOutputFileTemplate : kOutputFileTemplate;
}

std::vector<std::string> download_arguments(const DownloadRequest& request, std::string_view mark) {
    return build_yt_dlp_arguments(output_template_of(request.options), request.format,
                                  absolute_ffmpeg(request), request.url,
                                  option_arguments_of(request), mark);
}

Cancellable<> run_download(const DownloadRequest& asked, std::stop_token stop,
                           JobEventSender& events) {
    if (auto due = wait_until_due(asked, stop, events); !due) return due;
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
    const std::optional<std::filesystem::path> ffmpeg = absolute_ffmpeg(request);
    auto answer_file = answer_file_for(request, *yt_dlp, events);
    // Each run its own mark: the one from the answer, and the normal one.
    const auto mark = make_run_mark();
    if (!mark) return std::unexpected(Failure{FailureCode::YtDlpNotStarted, {}, mark.error()});
    if (!answer_file)
        return download_once({request, *yt_dlp, *folder, ffmpeg, *mark, stop}, options, events)
            .outcome;
    HeldEvents held{events};
    auto attempt =
        download_once({request, *yt_dlp, *folder, ffmpeg, *mark, stop, &answer_file->path(), &held},
                      options, events);
    answer_file.reset();
    // Refused, or its media URLs expired before anything arrived: once more the normal way.
    if (!attempt.outcome && !attempt.fetched && !is_cancelled(attempt.outcome.error())) {
        events.send({JobEvent::Log{fill_in(tr(request.language, "answer_failed_reading_page"),
                                           {{"reason", failure_words(held, attempt.outcome)}}),
                                   LineKind::Warning}});
        events.send({JobEvent::StageChanged{Stage::ReadingPage}});
        events.send({JobEvent::Progress{0.0f}});
        const auto again = make_run_mark();
        if (!again)
            return std::unexpected(Failure{FailureCode::YtDlpNotStarted, {}, again.error()});
        return download_once({request, *yt_dlp, *folder, ffmpeg, *again, stop}, options, events)
            .outcome;
    }
    for (JobEvent& failure : held.failures)
        events.send(std::move(failure));
    return attempt.outcome;
}

AnswerUse answer_use(const DownloadRequest& request, const std::optional<FileStamp>& yt_dlp,
                     std::chrono::steady_clock::time_point now) {
    const ProbeAnswer* answer = request.answer.get();
    if (!answer || answer->info_json.empty()) return AnswerUse::NoAnswer;
    if (answer->url != request.url) return AnswerUse::OtherLink;
    if (now - answer->asked > kAnswerLifetime || now < answer->asked) return AnswerUse::TooOld;
    if (!yt_dlp || *yt_dlp != answer->yt_dlp) return AnswerUse::OtherYtDlp;
    const DownloadOptions& options = request.options;
    if (options.cookies != CookieSource::None || !trim(options.proxy).empty())
        return AnswerUse::ReadOtherwise;
    return AnswerUse::FromAnswer;
}

}  // namespace korvane
