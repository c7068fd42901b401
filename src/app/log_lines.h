// The log's text kept within bounds, where each of its lines starts (kept up to date as the
// log grows, so that the log view can draw only its visible rows), and selections in it, kept
// as line and column positions so that nothing in a frame walks the whole log.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "localization/catalogue.h"

namespace korvane {

// The log keeps its newest lines within both bounds. Past either, the oldest lines go in one
// batch, down to three quarters of each, so that dropping costs little per line; the first
// line then says how many earlier lines went.
struct LogBounds {
    std::size_t max_lines = 200'000;
    std::size_t max_bytes = std::size_t{64} << 20;
};

// What is known of the log besides its text.
struct LogTally {
    std::size_t lines = 0;    // lines of the text; none while it is empty
    std::size_t dropped = 0;  // earlier lines dropped since the log was last empty
};

// Appends text to log as its next line (one line feed between entries, none before the first)
// and drops the oldest lines when a bound is passed, never the one just added. A log found
// empty starts a new tally. An entry longer than the byte bound keeps its beginning, with a
// note of what was cut. The notes are in language.
void append_bounded(std::string& log, LogTally& tally, std::string_view text, Language language,
                    const LogBounds& bounds = {});

// Drops the oldest lines of log, never its last one, so that it keeps at most keep_lines lines
// and keep_bytes bytes, the note that says how many went included.
void drop_oldest_lines(std::string& log, LogTally& tally, std::size_t keep_lines,
                       std::size_t keep_bytes, Language language);

// A place between two characters of the log.
struct LogPosition {
    std::size_t line = 0;
    std::size_t column = 0;  // bytes from the start of the line
    auto operator<=>(const LogPosition&) const = default;
};

// From where a selection was started to where it was extended; either way round.
struct LogSelection {
    LogPosition anchor, cursor;
    bool empty() const { return anchor == cursor; }
    LogPosition begin() const { return std::min(anchor, cursor); }
    LogPosition end() const { return std::max(anchor, cursor); }
    bool covers_line(std::size_t line) const {
        return !empty() && begin().line <= line && line <= end().line;
    }
};

// How the log changed since the index last saw it.
struct LogIndexChange {
    bool started_over = false;  // a new log: nothing of the old one's lines holds
    // Earlier lines were dropped: the old lines [0, lines_gone) are gone, and old line
    // lines_gone is now line 1, after the line that says how many went.
    std::size_t lines_gone = 0;
};

class LogLineIndex {
  public:
    // Brings the index up to date with log, of which dropped earlier lines have gone (as
    // LogTally counts them): scans only the bytes appended since the last call, follows
    // lines dropped from the front, and starts over when the log shrank otherwise or its
    // already scanned bytes were replaced.
    LogIndexChange update(std::string_view log, std::size_t dropped = 0);

    std::size_t line_count() const { return starts_.size(); }
    // Line i of the log last passed to update, without its line feed.
    std::string_view line(std::string_view log, std::size_t i) const;
    // The line with the most bytes (the first of them), for the width of the view.
    std::size_t longest_line() const { return longest_; }

    // The byte offset of position in log; a column past its line's end counts as the end.
    std::size_t offset(std::string_view log, LogPosition position) const;
    // After the last character of the log.
    LogPosition end_position(std::string_view log) const;

  private:
    static constexpr std::size_t kSample =
        32;  // bytes compared at each end to notice a replacement

    bool still_extends(std::string_view log) const;
    // Follows the lines dropped from the front: how many old lines went, or 0 when log is not
    // what that leaves.
    std::size_t drop_front(std::string_view log, std::size_t newly_dropped);
    std::size_t line_length(std::size_t i, std::size_t log_size) const;
    void find_longest(std::size_t log_size);

    std::vector<std::size_t> starts_{0};  // an empty log is one empty line
    std::size_t scanned_ = 0;             // bytes of the log already looked at
    std::size_t dropped_ = 0;             // earlier lines gone, as of the last update
    std::size_t longest_ = 0;             // index of the longest line
    std::size_t longest_length_ = 0;      // its length in bytes
    std::string head_;                    // the first bytes scanned
    std::string tail_;                    // the last bytes scanned
};

// The selected bytes of log, line feeds included.
std::string_view selected_text(std::string_view log, const LogLineIndex& index,
                               const LogSelection& selection);

// The whole log selected.
LogSelection select_all(std::string_view log, const LogLineIndex& index);

// The run of characters around column that are all white space or all not, as a double
// click picks a word.
LogSelection word_at(std::string_view line_text, std::size_t line, std::size_t column);

}  // namespace korvane
