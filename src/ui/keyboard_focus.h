// Keyboard focus through every control of the main window in reading order. The toolkit's own
// Tab reaches text fields only, and its Enter presses nothing: this adds Tab and Shift+Tab over
// buttons and lists, Enter on the focused button or list entry, Alt+Down on a list, the URL
// field focused at start, and a click on a field while a list is open focusing that field.
#pragma once

#include <optional>
#include <vector>

namespace korvane {

// The controls, in reading order.
enum class Control { Install, Language, Url, Folder, Browse, Format, Quality, Action, OpenFolder };

struct FocusRing {
    struct Drawn {
        Control control;
        unsigned int id = 0;  // as the toolkit knows it
        bool field = false;   // a text field, which takes the keyboard when focused
    };
    std::vector<Drawn> last;      // the controls the last frame drew, enabled ones only
    std::vector<Drawn> drawing;   // those of the frame being drawn
    std::optional<Control> want;  // to be focused when next drawn
    bool started = false;
};

// At the start of a frame, before any control: turns this frame's keys into a focus request.
void begin_focus_frame(FocusRing& ring);
// Before a button or a list is drawn with label: notes it, and focuses it when asked.
void focus_control(FocusRing& ring, Control control, const char* label, bool disabled = false);
// Before and after a text field is drawn: it takes the keyboard when asked.
void before_field(FocusRing& ring, Control control);
void after_field(FocusRing& ring, Control control);
// At the end of the frame.
void end_focus_frame(FocusRing& ring);

}  // namespace korvane
