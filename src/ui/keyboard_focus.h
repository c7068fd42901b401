// Keyboard focus through every control of the main window in reading order. The toolkit's own
// Tab reaches text fields only, and its Enter presses nothing: this adds Tab and Shift+Tab over
// buttons, lists, checkboxes, the queue's rows and the log, Enter on the focused button or list
// entry, Alt+Down on a list, Escape on an open list, the URL field focused at start, a click on
// a field while a list is open focusing that field, and the focused control scrolled into view.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace korvane {

// The kinds of control; the ring's order is the order they are drawn in, which is the
// window's reading order (top to bottom, left to right). Option, RowButton, QueueControl,
// CardOption and HistoryControl stand for many, told apart by their ids.
enum class Control {
    Options,
    History,
    Install,
    Language,
    Url,
    Folder,
    Browse,
    Format,
    Quality,
    Action,
    Option,
    OpenFolder,
    QueueControl,
    RowButton,
    Log,
    CardOption,      // the choices below the card
    InstallMissing,  // the missing tools' line at the window's foot
    HistoryControl,  // the History view, over the whole window
};

struct FocusRing {
    struct Drawn {
        Control control;
        unsigned int id = 0;             // as the toolkit knows it
        bool field = false;              // a text field, which takes the keyboard when focused
        std::optional<std::size_t> row;  // the queue row a row's button is of
    };
    // A queue row's first or last button, to be focused once the row is drawn (it may be
    // scrolled out of sight, where nothing of it is drawn).
    struct RowWant {
        std::size_t row = 0;
        bool last = false;
    };
    std::vector<Drawn> last;      // the controls the last frame drew, enabled ones only
    std::vector<Drawn> drawing;   // those of the frame being drawn
    std::optional<Control> want;  // to be focused when next drawn (a control of its own kind)
    unsigned int want_id = 0;     // to be focused when next drawn, by id (any control)
    std::optional<RowWant> want_row;
    std::size_t rows = 0;      // the queue's rows in the last frame
    bool reveal = false;       // the control just focused is scrolled into view at the frame's end
    bool by_keyboard = false;  // the keys moved the focus last, not the pointer: it is framed
    bool started = false;
};

// At the start of a frame, before any control: turns this frame's keys into a focus request.
void begin_focus_frame(FocusRing& ring);
// Before a button, a list or a checkbox is drawn with label: notes it, and focuses it when
// asked. row: the queue row it is of.
void focus_control(FocusRing& ring, Control control, const char* label, bool disabled = false,
                   std::optional<std::size_t> row = std::nullopt);
// Before and after a text field is drawn with label: it takes the keyboard when asked.
void before_field(FocusRing& ring, Control control, const char* label);
void after_field(FocusRing& ring, Control control);
// After a queue row's buttons: a request for its last button is answered.
void end_focus_row(FocusRing& ring, std::size_t row);
// Whether the ring waits for this queue row to be drawn.
bool focus_wants_row(const FocusRing& ring, std::size_t row);
// Whether the control with label (in the current window) has the focus, reached by the keys.
bool is_focused(const FocusRing& ring, const char* label);
// At the end of the frame; rows: how many the queue has.
void end_focus_frame(FocusRing& ring, std::size_t rows);

}  // namespace korvane
