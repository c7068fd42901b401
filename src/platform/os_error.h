// Operating-system error texts in the program's one form: the system's message, then
// " (os error N)".
#pragma once

#include <string>
#include <system_error>

namespace korvane {

// Text for an OS error code (errno on Linux, GetLastError on Windows).
std::string os_error_text(int code);

// Text for the calling thread's last OS error.
std::string last_os_error_text();

// The code of the calling thread's last OS error.
int last_os_error();

// Text for an error_code from the standard library (std::filesystem and the like).
std::string os_error_text(const std::error_code& error);

}  // namespace korvane
