// Operating-system error texts in the program's one form: the system's message, then
// " (os error N)".
#pragma once

#include <string>
#include <string_view>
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

// text without the " (os error N)" of each OS error text in it: the system's words are what
// the status line shows; the log keeps the number for whoever reads it to find the cause.
inline std::string without_os_error_numbers(std::string_view text) {
    constexpr std::string_view kMark = " (os error ";
    std::string plain;
    for (std::size_t at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark)) {
        std::size_t end = at + kMark.size();
        if (end < text.size() && text[end] == '-') ++end;
        const std::size_t digits = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const bool number = end > digits && end < text.size() && text[end] == ')';
        plain.append(text.substr(0, number ? at : end));
        text.remove_prefix(number ? end + 1 : end);
    }
    plain.append(text);
    return plain;
}

}  // namespace korvane
