// The log view: the App's log drawn a visible row at a time, and of a long line only the part
// in view; selection by mouse and keyboard; copies that the clipboard can carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "localization/catalogue.h"
#include "ui/view_state.h"

namespace korvane {

struct App;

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
