// The one line the program ever writes to a console: why it could not start.
#pragma once

#include <string_view>

namespace korvane {

// Writes text and a line feed to standard error (on Windows, the parent's console if any).
void write_error_line(std::string_view text);

}  // namespace korvane
