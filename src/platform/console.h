// The one line the program ever writes to a console: why it could not start or gave way.
#pragma once

#include <string_view>

namespace korvane {

// Writes text and a line feed to standard error (on Windows, the parent's console if any).
void write_error_line(std::string_view text);

// text where a program started from the desktop is seen: a message box on Windows, whose
// window program has no console there; on Linux standard error as above, nothing more.
void show_start_message(std::string_view text);

}  // namespace korvane
