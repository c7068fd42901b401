/*
 * Turns the lines of one yt-dlp run into job events, with all memory between lines held in one
 * OutputReaderState. A stdout line that parses as a report goes to the download or postprocess
 * handler, which first settles the item it belongs to and then updates files, flags and stage; a
 * stderr line is logged and may become a failure. File names pass through file_inside before they
 * enter the state. There_before and container have to be filled in before the first line, since
 * deciding what is new and what was asked for rests on them. Once the lines are done,
 * finish_archive_run completes the list's counts and useless_files compares what was fetched with
 * what landed.
 */
#include "yt_dlp/output_reader.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/paths.h"
#include "common/text.h"
#include "yt_dlp/diagnosis.h"
#include "yt_dlp/error_line.h"

namespace korvane {

namespace {

// The event takes its title from the state, so take_place has to run before this for a report that
// begins a new item.
void send_stage(OutputReaderState& state, Stage stage, StreamRole role = StreamRole::Whole,
                std::string detail = {}, std::string file = {}) {
    state.events->send(
        {JobEvent::StageChanged{stage, role, std::move(detail), std::move(file), state.title}});
}

void send_list(OutputReaderState& state, bool new_item) {
    state.events->send({JobEvent::ListChanged{state.list.progress(), new_item}});
}

// A report's place in a list: a new item starts afresh.
void take_place(OutputReaderState& state, const std::optional<ListPlace>& place,
                std::string_view title) {
    // The tally moves on as a side effect of this test. A report without a place, or of an item
    // not newer than the current one, can only fill in a title that is still missing.
    if (place && state.list.take_place(*place)) {
        state.file.clear();
        state.final_file.clear();
        // These flags decide later whether the item was already there; left over from the previous
        // item, they would hide that.
        state.item_fetched = false;
        state.item_merged = false;
        state.converted_from.clear();
        state.title = as_one_line(title);
        // Raised before the report's file is recorded, so files and landings of one item share a
        // number. The first item of a list gets 1; a run without places stays at 0 throughout.
        ++state.item_number;
        send_list(state, true);
    } else if (state.title.empty()) {
        state.title = as_one_line(title);
    }
}

// The line the log shows for a download step: yt-dlp's own words for progress.
std::string progress_log_line(const DownloadStep& step) {
    // Stays "?" when the step has no percentage. Otherwise the figure is padded to five
    // characters, so 42.0 gives " 42.0%" and the columns of the log line up.
    char percent[16] = "?";
    if (step.percent)
        std::snprintf(percent, sizeof percent, "%5.1f%%", static_cast<double>(*step.percent));
    std::string line = "[download] ";
    line += percent;
    if (!step.size_text.empty()) line += " of " + std::string(trim(step.size_text));
    if (!step.speed.empty()) line += " at " + std::string(trim(step.speed));
    if (!step.eta.empty()) line += " ETA " + std::string(trim(step.eta));
    return line;
}

// A figure yt-dlp could not fill in: its words for that.
std::string known(std::string_view figure) {
    // Trimmed first, because the comparisons below need the bare word. An empty result tells the
    // receiver of the event that there is no figure; "--:--" is caught by its first two
    // characters.
    figure = trim(figure);
    if (figure.empty() || figure.starts_with("Unknown") || figure == "NA" || figure == "N/A" ||
        figure.starts_with("--"))
        return {};
    return std::string(figure);
}

// A codec given as "none" settles the role, whatever the order of the parts. Only when neither
// codec says so does position count: the first part is taken as video, a later one as audio.
StreamRole role_of(const DownloadStep& step) {
    if (!step.split) return StreamRole::Whole;
    if (step.vcodec == "none") return StreamRole::Audio;
    if (step.acodec == "none") return StreamRole::Video;
    return step.first_of_split ? StreamRole::Video : StreamRole::Audio;
}

// A file named by a report, as a name inside the folder; logged and dropped when it is not.
std::optional<std::string> inside_name(OutputReaderState& state, const std::string& name) {
    // An empty name is no error and gives no warning. A good name is returned as yt-dlp wrote it,
    // so it may still be an absolute path.
    if (name.empty()) return std::nullopt;
    if (file_inside(state.folder, name)) return name;
    state.events->send({JobEvent::Log{
        "korvane leaves alone a file outside the output folder: " + as_one_line(name),
        LineKind::Warning}});
    return std::nullopt;
}

// Whether the folder held name before the run; a name in a folder below it, or a folder that
// could not be listed, counts as there.
bool was_there_before(const OutputReaderState& state, const std::string& name) {
    // True is the careful answer throughout: a file taken as new is recorded in fetched_files and
    // may be removed later. The name is brought to the form names_in_folder stores, so "./a.mp4"
    // is looked up as "a.mp4", while "sub/a.mp4" keeps a parent and counts as there before.
    if (!state.there_before) return true;
    std::filesystem::path relative = utf8_to_path(name);
    if (relative.is_absolute()) relative = relative.lexically_relative(state.folder);
    relative = relative.lexically_normal();
    if (relative.has_parent_path()) return true;
    return state.there_before->contains(path_to_utf8(relative));
}

void take_download_step(DownloadStep& step, OutputReaderState& state) {
    state.events->send({JobEvent::Log{progress_log_line(step)}});
    take_place(state, step.place, step.title);
    const auto file = inside_name(state, step.file);
    // Runs only when the file changes, so the many reports of one download send one stage event.
    // This has to follow take_place, which clears state.file for a new item: the same name in the
    // next item then counts as a change again.
    if (file && *file != state.file) {
        state.file = *file;
        const bool there_before = was_there_before(state, *file);
        // A file first heard of when it is finished is not recorded here, so it never becomes a
        // candidate for removal.
        if (step.status == "downloading" && !there_before)
            state.fetched_files.push_back({*file, state.item_number});
        if (step.status == "downloading")
            send_stage(state, Stage::Downloading, role_of(step), {}, *file);
    }
    if (step.status != "downloading" && step.status != "finished") return;
    if (step.status == "downloading") state.item_fetched = true;
    // FFmpeg fetching a part of a video tells no progress, only the end of a file it made.
    if (step.status == "finished" && file && !was_there_before(state, *file))
        state.item_fetched = true;
    // The percentage wins (42.5 gives 0.425), then the byte counts, where a total of zero is
    // passed over to avoid dividing by it. With neither, an unfinished step sends no progress,
    // while a finished one goes on to 1.
    float fraction = 0.0f;
    if (step.percent)
        fraction = *step.percent / 100.0f;
    else if (step.downloaded && step.total && *step.total > 0)
        fraction = static_cast<float>(*step.downloaded / *step.total);
    else if (step.status != "finished")
        return;
    if (step.status == "finished") fraction = 1.0f;
    const auto now = state.now();
    // A later step brings the next figure; the end of a file is always shown.
    if (now - state.last_progress < kProgressSpacing && fraction < 1.0f) return;
    state.events->send({JobEvent::Progress{
        .fraction = fraction, .speed = known(step.speed), .eta = known(step.eta)}});
    // Set only when an event went out, so skipped steps do not push the next one back. After an
    // event at 0 ms, a step at 60 ms is skipped and one at 110 ms is sent.
    state.last_progress = now;
}

void take_postprocess_step(const PostprocessStep& step, OutputReaderState& state) {
    // Done before the status is looked at, so a report of any status can move the list on to its
    // next item.
    take_place(state, step.place, step.title);
    if (step.status != "started") return;
    const auto file = inside_name(state, step.file);
    if (step.processor == "Merger") {
        state.item_merged = true;
        send_stage(state, Stage::Merging, StreamRole::Whole, {}, file.value_or(std::string()));
    } else if (step.processor == "VideoConvertor" || step.processor == "VideoRemuxer" ||
               step.processor == "ExtractAudio") {
        // Only the first converter's input is kept, so a chain of converters is judged from its
        // start to its end. From "a.webm" to a landed "a.mp3" something was made; from "a.mp4" to
        // "a.mp4" nothing was.
        if (state.converted_from.empty() && file) state.converted_from = *file;
        send_stage(state, Stage::Converting, StreamRole::Whole, state.container,
                   file.value_or(std::string()));
    } else if (step.processor == "MoveFiles") {
        // The last step of every item, also of one yt-dlp found in the folder: where it is.
        if (!file) return;
        state.final_file = *file;
        // Nothing fetched and no new file made (a converter may find the file in its container
        // already): the file was there before.
        const bool made =
            state.item_merged || (!state.converted_from.empty() && state.converted_from != *file);
        if (!state.item_fetched && !made)
            send_stage(state, Stage::AlreadyDownloaded, StreamRole::Whole, *file, *file);
        state.events->send({JobEvent::Landed{*file, state.title}});
        state.landed_files.push_back({*file, state.item_number});
        // Without a place there is no list to count in, and a single video's landing changes no
        // tally.
        if (step.place) {
            state.list.item_landed(*step.place);
            send_list(state, false);
        }
    }
}

void take_error(std::string reason, OutputReaderState& state) {
    // Both answers are read before reason is moved into the event below, which leaves it
    // unspecified.
    const bool unavailable = is_format_unavailable(reason);
    const bool no_audio = is_missing_audio(reason);
    state.sound_missing |= no_audio;
    state.events->send(
        {JobEvent::Failure{std::move(reason), unavailable, no_audio, state.telling_warning}});
    const bool was_list = state.list.is_list();
    // Counted for a single video too, but only a list sends its new counts.
    state.list.count_error();
    if (was_list) send_list(state, false);
}

}  // namespace

// Files and landings are matched by item number, since conversion changes the name. With container
// "mp3", an item that fetched "b.mp4" and landed only as "b.mp4" has that file returned; an item
// that landed as "a.mp3" has none of its files returned.
std::vector<std::string> useless_files(const OutputReaderState& state) {
    std::vector<std::string> useless;
    if (!state.sound_missing) return useless;
    const std::string asked = "." + state.container;
    const auto made_as_asked = [&](std::uint32_t item) {
        return std::ranges::any_of(state.landed_files, [&](const auto& landed) {
            return landed.item == item &&
                   path_to_utf8(utf8_to_path(landed.name).extension()) == asked;
        });
    };
    for (const auto& fetched : state.fetched_files)
        if (!made_as_asked(fetched.item)) useless.push_back(fetched.name);
    return useless;
}

std::optional<std::unordered_set<std::string>> names_in_folder(
    const std::filesystem::path& folder) {
    constexpr std::size_t kMostNames = 200'000;  // a listing costs a few ms up to here
    std::unordered_set<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A partial set would be worse than none: a name left out would look new and its file
        // could be removed. Exactly 200,000 names are still accepted; one more gives nullopt.
        if (names.size() >= kMostNames) return std::nullopt;
        names.insert(path_to_utf8(it->path().filename()));
    }
    // Covers both a folder that could not be opened, where the loop never ran, and a listing that
    // broke off midway.
    if (error) return std::nullopt;
    return names;
}

bool ListTally::take_place(const ListPlace& place) {
    // At item 3, reports of items 3 and 2 of the same list return false and leave the place alone,
    // and item 4 returns true. A different list is accepted whatever its item number, as its
    // numbering is its own.
    if (place_ && *place_ == place) return false;
    // A late report of an item already passed in the same list.
    if (place_ && place_->list == place.list && place.item < place_->item) return false;
    place_ = place;
    return true;
}

void ListTally::item_landed(const ListPlace& place) {
    // Only the latest landing is remembered, which is enough to count repeated reports in a row
    // once.
    if (landed_ && *landed_ == place) return;
    landed_ = place;
    ++landed_count_;
}

void ListTally::list_ended(std::uint32_t entries) {
    ++lists_ended_;
    entries_ += entries;
}

// Before any list has ended, only the place and the counts of this run are known. Afterwards the
// archive's share is what remains: an outer list of 3 entries, one of them a list of 4, gives 7
// entries less 1 inner list, so 6 videos; with 2 landed and 1 failed, 3 were recorded.
ListProgress ListTally::progress() const {
    if (single_recorded_) return {.recorded = 1};
    if (!place_ && lists_ended_ == 0) return {};
    ListProgress progress{.item = place_ ? place_->item : 0,
                          .count = place_ ? place_->count : 0,
                          .videos = landed_count_ + errors_,
                          .failed = errors_};
    if (lists_ended_ == 0) return progress;
    // Each list inside another is an entry of its parent, not a video.
    const std::uint64_t inner = lists_ended_ - 1;
    // Both this and the later subtraction are unsigned, so each is guarded by a comparison;
    // otherwise a small shortfall would wrap to a huge count.
    const std::uint64_t videos = entries_ > inner ? entries_ - inner : 0;
    if (!place_)
        progress.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(videos, UINT32_MAX));
    if (videos > progress.videos)
        progress.recorded = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(videos - progress.videos, UINT32_MAX));
    return progress;
}

std::optional<std::filesystem::path> file_inside(const std::filesystem::path& folder,
                                                 std::string_view name) {
    std::filesystem::path relative = utf8_to_path(name);
    if (name.empty()) return std::nullopt;
    // yt-dlp may name a file by its whole path: one within the folder is taken from there.
    if (relative.is_absolute()) relative = relative.lexically_relative(folder);
    // An absolute path with no relative form comes out empty here. The root checks also stop
    // Windows forms such as "C:a.mp4" and "\a.mp4", which are not absolute there but would replace
    // part of folder when appended.
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    std::filesystem::path at = folder;
    // Each step down from folder is tested, since a link in the middle would lead out as well as
    // one at the end. With folder "/out", "/other/a.mp4" has become "../other/a.mp4" and fails at
    // "..". A part that does not exist yet passes, and an empty part, left by a trailing slash, is
    // refused.
    for (const auto& part : relative) {
        if (part == ".." || part.empty()) return std::nullopt;
        if (part == ".") continue;
        at /= part;
        std::error_code error;
        const auto status = std::filesystem::symlink_status(at, error);
        if (!error && std::filesystem::is_symlink(status)) return std::nullopt;
    }
    // A name made only of "." parts means the folder itself, which is not a file in it.
    if (at == folder) return std::nullopt;
    return at;
}

OutputReaderState make_output_reader_state(JobEventSender& events, std::string mark,
                                           std::filesystem::path folder, MonotonicClock now) {
    // Read before now is moved into the state. As the start counts as the last progress, steps in
    // the first 100 ms send no progress unless they are complete. The state keeps a pointer to
    // events, so the sender has to outlive it.
    const auto start = now();
    OutputReaderState state;
    state.events = &events;
    state.now = std::move(now);
    state.last_progress = start;
    state.mark = std::move(mark);
    state.folder = std::move(folder);
    return state;
}

void handle_output_line(std::string_view line, OutputStream stream, OutputReaderState& state) {
    const std::string_view trimmed = trim_end(line);
    if (trimmed.empty()) return;
    if (stream == OutputStream::Stdout) {
        std::string_view rest;
        auto report = parse_report_line(trimmed, state.mark, &rest);
        if (!report) {  // a screen line: page text may stand anywhere in it
            state.events->send({JobEvent::Log{std::string(trimmed)}});
            return;
        }
        if (auto* step = std::get_if<DownloadStep>(&*report))
            take_download_step(*step, state);
        else if (const auto* processed = std::get_if<PostprocessStep>(&*report))
            take_postprocess_step(*processed, state);
        // One line may hold a report with more text behind it. The rest is handled as a line of
        // its own, after the report's facts are in the state, which keeps the order of writing.
        if (!rest.empty()) handle_output_line(rest, stream, state);
        return;
    }
    auto reason = yt_dlp_error_reason(trimmed);
    if (!reason) reason = cookie_exception_reason(trimmed);
    const LineKind kind = reason                             ? LineKind::Error
                          : trimmed.starts_with("WARNING: ") ? LineKind::Warning
                                                             : LineKind::Plain;
    state.events->send({JobEvent::Log{std::string(trimmed), kind}});
    // Kept rather than sent: take_error attaches it to the failures that follow, so it has to be
    // stored before a later error line is read.
    if (kind == LineKind::Warning && is_telling_warning(trimmed))
        state.telling_warning = without_jargon(trimmed);
    if (reason) take_error(std::move(*reason), state);
}

void finish_archive_run(std::string_view list_ends, bool succeeded, OutputReaderState& state) {
    bool ended = false;
    for (std::size_t start = 0; start < list_ends.size();) {
        // The last line may lack its line feed: find then gives npos, which is cut to the size.
        // For "a\nb" the ends are 1 and 3, and start becomes 4, which stops the loop.
        const std::size_t end = std::min(list_ends.find('\n', start), list_ends.size());
        const auto report =
            parse_report_line(trim_end(list_ends.substr(start, end - start)), state.mark);
        if (const auto* list = report ? std::get_if<ListEnded>(&*report) : nullptr) {
            state.list.list_ended(list->entries);
            ended = true;
        }
        start = end + 1;
    }
    // A single video that the archive had: yt-dlp passed over it before any step.
    if (!ended && succeeded && !state.list.is_list() && state.file.empty() &&
        state.final_file.empty()) {
        state.list.single_recorded();
        ended = true;
    }
    // Without a list end or a recorded video the counts are unchanged, so nothing is sent.
    if (ended) send_list(state, false);
}

}  // namespace korvane
