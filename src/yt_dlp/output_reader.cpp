#include "yt_dlp/output_reader.h"

#include <utility>

#include "common/text.h"
#include "yt_dlp/error_line.h"
#include "yt_dlp/progress.h"

namespace korvane {

namespace {

// A decimal number that fits in 32 bits, and the rest of the text after it.
std::optional<std::uint32_t> read_number(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (value > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

// The text after prefix when line starts with it.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

// The extension of a file name, without its dot; empty when it has none.
std::string extension_of(std::string_view name) {
    name = trim(name);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(name.substr(dot + 1));
}

// The count at the end of "[<site>] Playlist <title>: Downloading 3 items of 3" (or "... 3
// items"): the title may hold anything, the end is yt-dlp's.
std::optional<std::uint32_t> list_count_line(std::string_view line) {
    if (!line.starts_with('[')) return std::nullopt;
    if (const std::size_t of = line.rfind(" of "); of != std::string_view::npos) {
        std::string_view total = line.substr(of + 4);
        if (read_number(total) && total.empty()) line = line.substr(0, of);
    }
    for (std::string_view unit : {" items", " item"}) {
        if (!line.ends_with(unit)) continue;
        line.remove_suffix(unit.size());
        const std::size_t space = line.rfind(' ');
        if (space == std::string_view::npos || !line.substr(0, space).ends_with(": Downloading"))
            return std::nullopt;
        std::string_view number = line.substr(space + 1);
        const auto count = read_number(number);
        if (!count || !number.empty()) return std::nullopt;
        return count;
    }
    return std::nullopt;
}

void send_list(OutputReaderState& state, bool new_item) {
    state.events->send({JobEvent::ListChanged{state.playlist.progress(), new_item}});
}

// The lines that tell where a list has got to; false for any other.
bool take_list_line(std::string_view line, OutputReaderState& state) {
    if (line.starts_with("[download] Downloading playlist: ")) {
        state.playlist.list_started();
        return true;
    }
    if (line.starts_with("[download] Finished downloading playlist: ")) {
        state.playlist.list_finished();
        send_list(state, false);
        return true;
    }
    if (const auto item = playlist_item_line(line)) {
        if (state.playlist.take_item(item->item, item->count)) {
            state.split_streams = false;
            state.destinations = 0;
            send_list(state, true);
        }
        return true;
    }
    if (const auto count = list_count_line(line)) {
        state.playlist.list_count(*count);
        return true;
    }
    return false;
}

void send_stage(OutputReaderState& state, Stage stage, StreamRole role = StreamRole::Whole,
                std::string detail = {}, std::string file = {}) {
    state.events->send({JobEvent::StageChanged{stage, role, std::move(detail), std::move(file)}});
}

// A file name as yt-dlp writes it after "Merging formats into": in quotes.
std::string unquoted(std::string_view name) {
    name = trim(name);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return std::string(name);
}

// The lines that say what yt-dlp does next; nothing for any other.
void take_stage_line(std::string_view line, OutputReaderState& state) {
    if (const auto formats = after(line, "[info] ")) {
        // "[info] <id>: Downloading 1 format(s): 137+140": video and audio come apart.
        constexpr std::string_view kChosen = "format(s): ";
        if (const std::size_t at = formats->find(kChosen); at != std::string_view::npos) {
            state.split_streams = formats->find('+', at + kChosen.size()) != std::string_view::npos;
            state.destinations = 0;
        }
        return;
    }
    if (const auto rest = after(line, "[download] ")) {
        if (rest->starts_with("Destination: ")) {
            ++state.destinations;
            state.last_destination = rest->substr(13);
            state.final_file = state.last_destination;
            StreamRole role = StreamRole::Whole;
            if (state.split_streams)
                role = state.destinations == 1 ? StreamRole::Video : StreamRole::Audio;
            send_stage(state, Stage::Downloading, role, {}, state.last_destination);
        } else if (constexpr std::string_view kAlready = " has already been downloaded";
                   rest->ends_with(kAlready)) {
            state.final_file = rest->substr(0, rest->size() - kAlready.size());
            send_stage(state, Stage::AlreadyDownloaded, StreamRole::Whole, state.final_file,
                       state.final_file);
        }
        return;
    }
    if (const auto merged = after(line, "[Merger] Merging formats into ")) {
        state.final_file = unquoted(*merged);
        send_stage(state, Stage::Merging, StreamRole::Whole, {}, state.final_file);
        return;
    }
    // "[VideoConvertor] Converting video from mp4 to webm; Destination: a.webm", the same
    // with "[VideoRemuxer] Remuxing", and "[ExtractAudio] Destination: a.mp3".
    for (std::string_view tag : {"[VideoConvertor] ", "[VideoRemuxer] ", "[ExtractAudio] "}) {
        const auto rest = after(line, tag);
        if (!rest) continue;
        const std::size_t destination = rest->find("Destination: ");
        if (destination != std::string_view::npos) {
            state.final_file = unquoted(rest->substr(destination + 13));
            send_stage(state, Stage::Converting, StreamRole::Whole, extension_of(state.final_file),
                       state.final_file);
        }
        return;
    }
}

}  // namespace

std::optional<PlaylistItem> playlist_item_line(std::string_view line) {
    auto rest = after(line, "[download] Downloading item ");
    if (!rest) return std::nullopt;
    const auto item = read_number(*rest);
    if (!item || !rest->starts_with(" of ")) return std::nullopt;
    rest->remove_prefix(4);
    const auto count = read_number(*rest);
    if (!count || !rest->empty() || *item == 0 || *item > *count) return std::nullopt;
    return PlaylistItem{*item, *count};
}

OutputReaderState make_output_reader_state(JobEventSender& events, MonotonicClock now) {
    const auto start = now();
    OutputReaderState state;
    state.events = &events;
    state.now = std::move(now);
    state.last_progress = start;
    return state;
}

void handle_output_line(std::string_view line, OutputReaderState& state) {
    const std::string_view trimmed = trim_end(line);
    if (trimmed.empty()) return;
    auto reason = yt_dlp_error_reason(trimmed);
    if (!reason) reason = cookie_exception_reason(trimmed);
    const LineKind kind = reason                             ? LineKind::Error
                          : trimmed.starts_with("WARNING: ") ? LineKind::Warning
                                                             : LineKind::Plain;
    state.events->send({JobEvent::Log{std::string(trimmed), kind}});
    if (reason) {
        const bool unavailable = is_format_unavailable(*reason);
        const bool no_audio = is_missing_audio(*reason);
        if (no_audio && !state.last_destination.empty())
            state.useless_files.push_back(std::exchange(state.last_destination, {}));
        state.events->send({JobEvent::Failure{std::move(*reason), unavailable, no_audio}});
        const auto before = state.playlist.progress();
        state.playlist.count_failure();
        if (state.playlist.progress() != before) send_list(state, false);
        return;
    }
    if (take_list_line(trimmed, state)) return;
    take_stage_line(trimmed, state);

    auto progress = parse_progress_line(trimmed);
    if (!progress) return;
    const auto now = state.now();
    // A later line brings the next one; the end of a file is always shown.
    if (now - state.last_progress < kProgressSpacing && progress->percent < 100.0f) return;
    state.events->send({JobEvent::Progress{.fraction = progress->percent / 100.0f,
                                           .speed = std::move(progress->speed),
                                           .eta = std::move(progress->eta)}});
    state.last_progress = now;
}

}  // namespace korvane
