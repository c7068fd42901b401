// The log view: the App's log drawn a visible row at a time, and of a long line only the part
// in view; selection by mouse and keyboard; copies that the clipboard can carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/log_lines.h"

namespace korvane {

class App;
struct MainWindow;

// A line longer than this is shown up to here, with a note of what is not shown; a copy
// still takes all of it.
inline constexpr std::size_t kShownLineBytes = std::size_t{1} << 20;

// Where a long line's characters are: x (points from the line's start) at character
// boundaries about every kStride bytes, so that finding a column or an x walks one stride.
struct LineMarks {
    static constexpr std::size_t kStride = 512;
    std::size_t line = 0;
    std::size_t length = 0;          // bytes of the line when measured
    std::size_t shown = 0;           // bytes drawn: all of it, or up to kShownLineBytes
    std::vector<std::size_t> bytes;  // a mark's byte offset; the first is 0, the last `shown`
    std::vector<float> xs;           // its x
};

// What the log view keeps from one frame to the next.
struct LogViewState {
    LogLineIndex lines;
    std::uint64_t source = 0;  // whose log is shown: a queue item's id, or 0 for the App's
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
    int measured_language = -1;    // of the note on a line cut short
    std::vector<LineMarks> marks;  // of the long lines lately in view, newest last
};

// The log view, height points tall, filling the width. Copies go to the clipboard through
// the toolkit, within window.clipboard_limit.
void draw_log_view(MainWindow& window, const App& app, float height);

// What goes to the clipboard for a copy of text: each NUL byte as U+2400 (the clipboard takes
// text up to its first NUL), and when that is over limit bytes, its end: from the first line
// start (or, in a line longer than limit, character start) that leaves at most limit bytes.
struct ClipboardText {
    std::string text;
    std::size_t total = 0;  // bytes the whole copy would have had
    bool trimmed() const { return text.size() < total; }
};
ClipboardText clipboard_text(std::string_view text, std::size_t limit);

// What the log says of a copy that had to be trimmed.
std::string trimmed_copy_note(const ClipboardText& clip, std::size_t limit, Language language);

// Puts text on the clipboard through the toolkit; a copy that had to be trimmed leaves a note
// for the log, in the App's language.
void copy_text(MainWindow& window, const App& app, std::string_view text);

}  // namespace korvane
