// Where each line of the log starts, kept up to date as the log grows, so that the log view
// can draw only its visible rows; and the view's selection, kept as line and column positions
// so that nothing in a frame walks the whole log.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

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

class LogLineIndex {
  public:
    // Brings the index up to date with log: scans only the bytes appended since the last call,
    // and starts over when the log shrank or its already scanned bytes were replaced. Returns
    // whether it started over.
    bool update(std::string_view log);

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
    std::size_t line_length(std::size_t i, std::size_t log_size) const;

    std::vector<std::size_t> starts_{0};  // an empty log is one empty line
    std::size_t scanned_ = 0;             // bytes of the log already looked at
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

// What the log view keeps from one frame to the next.
struct LogViewState {
    LogLineIndex lines;
    LogSelection selection;
    bool follow_end = true;      // the view shows the last line and keeps showing it as lines come
    bool selecting = false;      // a drag that began in the view is going on
    unsigned int window_id = 0;  // the view's scroll area, as the toolkit knows it
    // Width of the longest line as last measured, and what it was measured with.
    float longest_width = 0;
    std::size_t measured_line = static_cast<std::size_t>(-1);
    std::size_t measured_length = 0;
    float measured_font_size = 0;
    int measured_glyph_count = 0;  // the font gains glyphs as new text needs them
};

}  // namespace korvane
