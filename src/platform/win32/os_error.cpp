#include "platform/os_error.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvane {

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : L"Unknown error";
    if (buffer) LocalFree(buffer);
    // System messages end with ".\r\n"; the line break would split the status line.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

int last_os_error() {
    return static_cast<int>(GetLastError());
}

std::string last_os_error_text() {
    return os_error_text(last_os_error());
}

std::string os_error_text(const std::error_code& error) {
    // std::filesystem reports Windows errors in the system category, with their own codes;
    // errno-style codes from the C library keep their own texts.
    if (error.category() == std::system_category()) return os_error_text(error.value());
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace korvane
