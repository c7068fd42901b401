// The main window as a view of the App: what the view keeps from one frame to the next (the
// log view, the context menu, the scale) and the frame that draws the App and calls its
// actions. The App knows nothing of it.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "localization/catalogue.h"
#include "ui/history_view.h"
#include "ui/keyboard_focus.h"
#include "ui/log_view.h"

namespace korvane {

struct App;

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
    enum class Target { Url, OutputFolder, Log, Status };
    std::optional<Target> target;        // what the open menu acts on; kept once it closes
    std::optional<TextRange> selection;  // the field's selection when it opened
    std::optional<Point> pos;            // present exactly while the menu is open
    std::optional<Rect> rect;            // where the menu was last shown

    bool open() const { return pos.has_value(); }
    void close() {
        pos.reset();
        rect.reset();
    }
};

// Opens menu at the pointer, or flipped to its other side where the window's edge would cut
// the menu off; selection is what of a field was selected.
void open_menu_at_pointer(ContextMenu& menu, ContextMenu::Target target,
                          std::optional<TextRange> selection, Language language);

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
};

// One frame: the App takes its jobs' events, the window is drawn from it (its fields edited
// in place, its actions called), then the App saves settings that changed.
void draw_frame(MainWindow& window, App& app);

}  // namespace korvane
