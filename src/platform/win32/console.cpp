#include "platform/console.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

// Writes to a console as UTF-16, so the text shows whatever the console's code page is.
bool write_console(HANDLE console, std::string_view text) {
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    const std::wstring line = to_wide(text) + L"\r\n";
    DWORD written = 0;
    return WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

void write_error_line(std::string_view text) {
    // A standard error handed down by the parent (a pipe, a file or a console) comes first.
    const HANDLE inherited = GetStdHandle(STD_ERROR_HANDLE);
    if (inherited && inherited != INVALID_HANDLE_VALUE &&
        GetFileType(inherited) != FILE_TYPE_UNKNOWN) {
        if (write_console(inherited, text)) return;
        const std::string line = std::string(text) + "\n";
        DWORD written = 0;
        WriteFile(inherited, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // A GUI-subsystem program gets no console of its own: borrow the parent's, if it has one.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    write_console(console, text);
    CloseHandle(console);
}

void show_start_message(std::string_view text) {
    write_error_line(text);
    MessageBoxW(nullptr, to_wide(text).c_str(), L"korvane", MB_OK | MB_ICONINFORMATION);
}

}  // namespace korvane
