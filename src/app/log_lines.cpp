/*
 * Holds a growing log inside a line bound and a byte bound by editing one string, and finds lines
 * and selections in it without walking it whole. Appending counts the new lines in the tally and,
 * past a bound, cuts the front and puts a note there with the running total of lines gone. The
 * index has to be updated after the text changes and before it is asked for lines or offsets; it
 * compares the tally's dropped count with its own to shift the line starts it knows instead of
 * scanning again.
 */
#include "app/log_lines.h"

#include <algorithm>

#include "common/text.h"

namespace korvane {

namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest start of text that is at most size bytes and does not split a character.
std::string_view head_of(std::string_view text, std::size_t size) {
    if (text.size() <= size) return text;
    // text[size] is the first byte left out; while it continues a character, the cut would split
    // that character. "aé" is 3 bytes, so a size of 2 steps back to 1 and gives "a".
    while (size > 0 && is_continuation_byte(text[size]))
        --size;
    return text.substr(0, size);
}

std::size_t count_line_feeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Room for needed bytes: doubling as the library would, but never far past the bound, since
// the log is trimmed back below it in place and keeps what it was given.
void grow_for(std::string& log, std::size_t needed, std::size_t max_bytes) {
    if (needed <= log.capacity()) return;
    // With a bound of 64 MiB, doubling stops at 68 MiB unless the entry itself needs more.
    const std::size_t target =
        std::max(needed, std::min(2 * log.capacity(), max_bytes + max_bytes / 16));
    // A fresh string is filled and swapped in, since reserving on the old one may double its
    // capacity whatever is asked. The old buffer is freed here, so text being appended must not
    // point into the log.
    std::string grown;
    grown.reserve(target);
    grown.append(log);
    log.swap(grown);
}

}  // namespace

void append_bounded(std::string& log, LogTally& tally, std::string_view text, Language language,
                    const LogBounds& bounds) {
    if (log.empty()) tally = {};  // whoever started a new log cleared the text
    grow_for(log, log.size() + 1 + std::min(text.size(), bounds.max_bytes), bounds.max_bytes);
    if (!log.empty()) log.push_back('\n');
    if (text.size() <= bounds.max_bytes) {
        log.append(text);
    } else {
        const std::string note =
            fill_in(tr(language, "log_entry_cut"), {{"bytes", std::to_string(text.size())}});
        // The note and the space before it come out of the byte bound, and a note longer than the
        // bound leaves no text at all.
        const std::string_view kept =
            head_of(text, bounds.max_bytes - std::min(bounds.max_bytes, note.size() + 1));
        log.append(kept);
        log.push_back(' ');
        log.append(note);
        // Only the line feeds that were kept may count below. The note adds none to the tally, so
        // it has to be a single line.
        text = kept;
    }
    tally.lines += 1 + count_line_feeds(text);
    if (tally.lines <= bounds.max_lines && log.size() <= bounds.max_bytes) return;
    // What stays: at most three quarters of each bound, the note line included.
    drop_oldest_lines(log, tally, bounds.max_lines / 4 * 3, bounds.max_bytes / 4 * 3, language);
}

void drop_oldest_lines(std::string& log, LogTally& tally, std::size_t keep_lines,
                       std::size_t keep_bytes, Language language) {
    if (log.empty()) return;
    const bool has_note = tally.dropped > 0;
    const std::size_t content_begin = has_note ? log.find('\n') + 1 : 0;
    const std::size_t content_lines = tally.lines - (has_note ? 1 : 0);
    // One line is set aside for the note, so 150000 becomes 149999, but at least one line of
    // content stays.
    keep_lines = std::max<std::size_t>(1, keep_lines - std::min<std::size_t>(keep_lines, 1));
    std::size_t cut = content_begin;
    for (std::size_t n = content_lines > keep_lines ? content_lines - keep_lines : 0;
         n > 0 && cut < log.size(); --n)
        cut = log.find('\n', cut) + 1;
    if (log.size() - cut > keep_bytes) {
        // The search starts one byte early so that a feed just before the kept bytes counts. With
        // 100 bytes and 30 to keep it starts at 69, and a feed there cuts at 70, leaving exactly
        // 30.
        const std::size_t feed = log.find('\n', log.size() - std::min(log.size(), keep_bytes + 1));
        cut = feed == std::string::npos ? log.size() : feed + 1;
    }
    const std::size_t last_line = log.rfind('\n');
    // However tight the bounds, the cut goes no further than the start of the last line.
    cut = std::min(cut, last_line == std::string::npos ? 0 : last_line + 1);
    if (cut <= content_begin) return;  // one line over the bounds: it stays whole

    const std::size_t gone =
        count_line_feeds(std::string_view(log).substr(content_begin, cut - content_begin));
    tally.dropped += gone;
    // The added one is the new note: a note and 9 lines, less 4, make 6.
    tally.lines = content_lines - gone + 1;
    const std::string note =
        fill_in(tr(language, "log_lines_dropped"), {{"count", std::to_string(tally.dropped)}});
    log.replace(0, cut, note + '\n');  // in place: one move of what stays
}

bool LogLineIndex::still_extends(std::string_view log) const {
    // This also keeps the tail comparison below within the log.
    if (log.size() < scanned_) return false;
    return log.substr(0, head_.size()) == head_ &&
           log.substr(scanned_ - tail_.size(), tail_.size()) == tail_;
}

std::size_t LogLineIndex::line_length(std::size_t i, std::size_t log_size) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : log_size;
    return end - starts_[i];
}

void LogLineIndex::find_longest(std::size_t log_size) {
    longest_ = 0;
    longest_length_ = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        if (const std::size_t n = line_length(i, log_size); n > longest_length_) {
            longest_ = i;
            longest_length_ = n;
        }
    }
}

// Returns 0 whenever the old lines can't be matched to the new text, which makes update start
// over. A real drop returns at least 1.
std::size_t LogLineIndex::drop_front(std::string_view log, std::size_t newly_dropped) {
    // Old line `first` is the first that stays; the note line before it replaces what went.
    const std::size_t first = (dropped_ > 0 ? 1 : 0) + newly_dropped;
    const std::size_t note_end = log.find('\n');
    if (first >= starts_.size() || note_end == std::string_view::npos) return 0;
    // The old bytes from that line on must now follow the note, as the tail sample shows.
    const std::size_t new_start = note_end + 1;
    // Bytes already scanned that should have survived, from the first staying line on.
    const std::size_t kept = scanned_ - starts_[first];
    if (new_start + kept > log.size()) return 0;
    const std::size_t n = std::min(tail_.size(), kept);
    if (log.substr(new_start + kept - n, n) != std::string_view(tail_).substr(tail_.size() - n))
        return 0;

    std::vector<std::size_t> starts{0};
    starts.reserve(starts_.size() - first + 1);
    // Each start moves by the same distance: if the first staying line went from 500 to 40, one at
    // 620 is now at 160.
    for (std::size_t i = first; i < starts_.size(); ++i)
        starts.push_back(starts_[i] - starts_[first] + new_start);
    starts_ = std::move(starts);
    scanned_ = new_start + kept;
    if (longest_ >= first) {
        longest_ -= first - 1;
        if (note_end > longest_length_) {
            longest_ = 0;
            longest_length_ = note_end;
        }
    } else {
        // The longest line went with the front, so the rest are measured again from their starts,
        // without reading the text.
        find_longest(scanned_);
    }
    head_.assign(log.substr(0, std::min(kSample, scanned_)));
    return first;
}

LogIndexChange LogLineIndex::update(std::string_view log, std::size_t dropped) {
    LogIndexChange change;
    if (dropped > dropped_) change.lines_gone = drop_front(log, dropped - dropped_);
    // A dropped count that fell, or rose without a matching front, means another log, as does a
    // changed sample at either end.
    if (change.lines_gone == 0 && (dropped != dropped_ || !still_extends(log))) {
        *this = LogLineIndex{};
        change.started_over = true;
    }
    dropped_ = dropped;
    if (log.size() == scanned_) return change;

    // Scanning resumes inside the last known line, whose start is already stored, so a line that
    // arrives in pieces is still measured whole.
    for (auto pos = log.find('\n', scanned_); pos != std::string_view::npos;
         pos = log.find('\n', pos + 1)) {
        if (pos - starts_.back() > longest_length_) {
            longest_ = starts_.size() - 1;
            longest_length_ = pos - starts_.back();
        }
        starts_.push_back(pos + 1);
    }
    // The last line may still grow.
    if (const std::size_t last = log.size() - starts_.back(); last > longest_length_) {
        longest_ = starts_.size() - 1;
        longest_length_ = last;
    }
    scanned_ = log.size();
    // A log first seen shorter than the sample fills its head sample as it grows.
    if (head_.size() < kSample) head_.assign(log.substr(0, std::min(kSample, log.size())));
    tail_.assign(log.substr(scanned_ - std::min(kSample, scanned_)));
    return change;
}

std::string_view LogLineIndex::line(std::string_view log, std::size_t i) const {
    // The clamps give a short or empty line if log is shorter than at the last update, but i must
    // still be below line_count().
    const std::size_t begin = std::min(starts_[i], log.size());
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : log.size();
    return log.substr(begin, std::max(begin, std::min(end, log.size())) - begin);
}

std::size_t LogLineIndex::offset(std::string_view log, LogPosition position) const {
    if (position.line >= starts_.size()) return log.size();
    const std::size_t start = std::min(starts_[position.line], log.size());
    return start + std::min(position.column, line(log, position.line).size());
}

LogPosition LogLineIndex::end_position(std::string_view log) const {
    const std::size_t last = starts_.size() - 1;
    return {last, line(log, last).size()};
}

std::string_view selected_text(std::string_view log, const LogLineIndex& index,
                               const LogSelection& selection) {
    // begin() and end() put anchor and cursor in order, so the length can't wrap below zero. The
    // result points into log and holds only until log changes.
    const std::size_t begin = index.offset(log, selection.begin());
    const std::size_t end = index.offset(log, selection.end());
    return log.substr(begin, end - begin);
}

LogSelection select_all(std::string_view log, const LogLineIndex& index) {
    return {{0, 0}, index.end_position(log)};
}

// The column should fall on the start of a character. In "ab  cd" column 3 selects the two spaces,
// 2 to 4, and column 6, the end, selects "cd", 4 to 6.
LogSelection word_at(std::string_view line_text, std::size_t line, std::size_t column) {
    column = std::min(column, line_text.size());
    const auto is_space_at = [&](std::size_t i) {
        return leading_space_length(line_text.substr(i)) != 0;
    };
    // The character under the column, or the one before it at the end of the line.
    std::size_t at = column;
    if (at == line_text.size()) {
        if (at == 0) return {{line, 0}, {line, 0}};
        do
            --at;
        while (at > 0 && is_continuation_byte(line_text[at]));
    }
    const bool space = is_space_at(at);

    std::size_t begin = at;
    while (begin > 0) {
        std::size_t previous = begin - 1;
        // Steps back over whole characters, since the white space test needs a character's first
        // byte.
        while (previous > 0 && is_continuation_byte(line_text[previous]))
            --previous;
        if (is_space_at(previous) != space) break;
        begin = previous;
    }
    std::size_t end = at;
    while (end < line_text.size() && is_space_at(end) == space)
        end += leading_char_length(line_text.substr(end));
    return {{line, begin}, {line, end}};
}

}  // namespace korvane
