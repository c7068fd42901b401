/*
 * Finds lines, offsets and words in the log without rescanning it. LogLineIndex::update records
 * where each line starts and which is longest; line, offset and end_position then answer from
 * those starts, so update has to see a changed log first. The index holds no reference to the
 * text, so callers pass the log each time. The selection functions translate between line and
 * column positions and bytes of the log.
 */
#include "app/log_lines.h"

#include "common/text.h"

namespace korvane {

// Compares just the first and last scanned bytes, so the cost does not grow with the log. Before
// anything is scanned both samples are empty and any log counts as an extension.
bool LogLineIndex::still_extends(std::string_view log) const {
    if (log.size() < scanned_) return false;
    return log.substr(0, head_.size()) == head_ &&
           log.substr(scanned_ - tail_.size(), tail_.size()) == tail_;
}

std::size_t LogLineIndex::line_length(std::size_t i, std::size_t log_size) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : log_size;
    return end - starts_[i];
}

bool LogLineIndex::update(std::string_view log) {
    const bool start_over = !still_extends(log);
    if (start_over) *this = LogLineIndex{};
    if (log.size() == scanned_) return start_over;

    // starts_.back() is the start of the line still open, even if it began in an earlier call.
    // With "ab" scanned and "ab\ncd" passed, the feed at 2 closes a line of 2 bytes and 3 is added
    // as the next start.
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
    // The head grows until it holds kSample bytes and then stays; the tail is taken anew after
    // each scan.
    if (head_.size() < kSample) head_.assign(log.substr(0, std::min(kSample, log.size())));
    tail_.assign(log.substr(scanned_ - std::min(kSample, scanned_)));
    return start_over;
}

std::string_view LogLineIndex::line(std::string_view log, std::size_t i) const {
    // Clamped so that a log shorter than the indexed one gives a shorter or empty line, not an
    // exception from substr. i itself must be below line_count().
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
    const std::size_t begin = index.offset(log, selection.begin());
    const std::size_t end = index.offset(log, selection.end());
    return log.substr(begin, end - begin);
}

LogSelection select_all(std::string_view log, const LogLineIndex& index) {
    return {{0, 0}, index.end_position(log)};
}

// In "foo bar", column 4 selects bytes 4 to 7, column 3 just the space, and column 7 steps back to
// the "r" and selects 4 to 7 again. Below the line's end, column must lie on a character's first
// byte.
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
        while (at > 0 && (static_cast<unsigned char>(line_text[at]) & 0xC0) == 0x80);
    }
    const bool space = is_space_at(at);

    std::size_t begin = at;
    while (begin > 0) {
        std::size_t previous = begin - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so this backs up to its first
        // byte before testing it.
        while (previous > 0 && (static_cast<unsigned char>(line_text[previous]) & 0xC0) == 0x80)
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
