// What the main window keeps from one frame to the next, beside the App it draws: the log
// view's place and selection, the context menu, the quit question, the scale, the keyboard's
// focus. The views read and write it; it draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/log_lines.h"
#include "platform/colour_scheme.h"
#include "ui/history_view.h"
#include "ui/keyboard_focus.h"

namespace korvane {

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

struct Point {
    float x = 0, y = 0;
};

// Bytes of a text field, begin inclusive, end exclusive.
struct TextRange {
    std::size_t begin = 0, end = 0;
};

struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool contains(Point p) const {  // inclusive on all four edges
        return min_x <= p.x && p.x <= max_x && min_y <= p.y && p.y <= max_y;
    }
};

// The right-click menu of the two fields, the log and the status line.
struct ContextMenu {
    enum class Target { Url, OutputFolder, Log, Status, Row };
    std::optional<Target> target;        // what the open menu acts on; kept once it closes
    std::uint64_t item = 0;              // the queue item of a row's menu
    std::optional<TextRange> selection;  // the field's selection when it opened
    std::optional<Point> pos;            // present exactly while the menu is open
    std::optional<Rect> rect;            // where the menu was last shown

    bool open() const { return pos.has_value(); }
    void close() {
        pos.reset();
        rect.reset();
    }
};

// What the queue's pane keeps from one frame to the next.
struct QueueViewState {
    // The rows' order while a Remove under the pointer holds it (ids of items); empty: the
    // queue's own.
    std::vector<std::uint64_t> held;
    bool hovered = false;           // the pointer was over the rows in the last frame
    std::uint64_t newest_seen = 0;  // the newest item shown: a newer one is scrolled to
    std::optional<float> height;    // the rows' height as the splitter left it, in points
    unsigned int window_id = 0;     // the rows' scroll area, as the toolkit knows it
    std::size_t shown_rows = 0;     // rows in the last frame, gaps of removed ones included
};

// Closing the window with downloads running or waiting asks first.
struct QuitQuestion {
    bool asking = false;     // the question is on screen
    bool confirmed = false;  // the user chose Quit: the window may close
};

struct MainWindow {
    LogViewState log_view;
    QuitQuestion quit;
    bool animating = false;  // a bar moves by itself: frames keep coming while it does
    ContextMenu menu;
    float ui_scale = 1.0f;  // pixels per point: the window's content scale
    // Bytes of text the system clipboard carries whole; a larger copy keeps its end.
    std::size_t clipboard_limit = std::numeric_limits<std::size_t>::max();
    std::optional<std::string> log_note;  // for the App's log, handed over after the frame
    bool picker_open = false;      // Browse and Choose... wait while the system's picker is up
    FocusRing focus;               // the keyboard's way through the controls
    bool status_selected = false;  // a click on the status line selects it whole, for Ctrl+C
    HistoryView history;           // over the main window while open
    QueueViewState queue_view;
    unsigned int options_window_id = 0;  // the options' scroll area, as the toolkit knows it
    bool open_options = false;      // a failure's fix asks for Options: opened in the next frame
    std::string options_scroll_to;  // and the option it is about, scrolled into view
    ColourScheme system_scheme = ColourScheme::NoPreference;  // as the system said at start
};

}  // namespace korvane
