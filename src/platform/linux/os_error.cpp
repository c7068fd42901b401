#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace korvane {

std::string os_error_text(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not be the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

int last_os_error() {
    return errno;
}

std::string last_os_error_text() {
    return os_error_text(errno);
}

std::string os_error_text(const std::error_code& error) {
    return os_error_text(error.value());
}

}  // namespace korvane
