// A stand-in for yt-dlp in the runner's Windows tests: does what its arguments say, in order.
//   out:TEXT err:TEXT   write TEXT to stdout / stderr
//   alternate:N         write "out 0" to stdout, "err 0" to stderr, "out 1" ... "err N-1",
//                       one write a line
//   sleep:MS            sleep
//   exit:CODE           end now
//   pidfile:PATH        append our process id to PATH
//   wait-pids:PATH:N    wait until PATH holds N lines (ids that others appended)
//   console             write "console window: none" or "console window: shown"
//   spawn:OP,OP,...     start a copy of this program with those arguments, inheriting our
//                       standard handles, not waited for
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Loops because WriteFile may take fewer bytes than asked for; remove_prefix keeps the rest for
// the next turn. Empty text makes no write at all. A failed write, as when the reader has closed
// its end of a pipe, ends the process with 120 and the later ops don't run.
void write_all(DWORD which, std::string_view bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            std::_Exit(120);
        bytes.remove_prefix(written);
    }
}

// The quotes keep an op with spaces, or an empty one, together as one argument when the copy's
// CommandLineToArgvW splits the line again.
std::wstring quoted(std::wstring_view arg) {
    // The ops used here carry no quotes or trailing backslashes.
    return L"\"" + std::wstring(arg) + L"\"";
}

// Turns "out:a,sleep:50" into the command line "self" "out:a" "sleep:50". The comma is the
// separator with no way to escape it, so an op in the list can't hold one.
void spawn_copy(std::wstring_view ops) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A path that doesn't fit is cut and the buffer size returned, so a length of MAX_PATH means
    // failure too.
    if (length == 0 || length >= MAX_PATH) std::_Exit(121);
    std::wstring command_line = quoted(self);
    std::size_t start = 0;
    // The <= lets an empty part count as an op: "a," gives "a" and "", and an empty list gives one
    // "". For "a,b" start goes 0, 2, 4 and stops past size 3.
    while (start <= ops.size()) {
        const std::size_t comma = std::min(ops.find(L',', start), ops.size());
        command_line += L" " + quoted(ops.substr(start, comma - start));
        start = comma + 1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. TRUE for
    // inheritance is needed for the standard handles set above to reach the copy. Closing the two
    // handles afterwards doesn't end it.
    if (!::CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        std::_Exit(122);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
}

// The first call measures, the second fills. Lengths are passed outright, so the view needs no
// terminator and none is counted; empty text gives size 0 and an empty string.
std::string narrow(std::wstring_view text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size, nullptr, nullptr);
    return result;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv) return 119;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view op(argv[i]);
        // Splits at the first colon, so "pidfile:C:\p" keeps "C:\p" whole as its value. Without a
        // colon the whole op is the name and the value is empty.
        const std::size_t colon = op.find(L':');
        const std::wstring_view name = op.substr(0, colon);
        const std::wstring_view value =
            colon == std::wstring_view::npos ? L"" : op.substr(colon + 1);
        if (name == L"out") {
            write_all(STD_OUTPUT_HANDLE, narrow(value));
        } else if (name == L"err") {
            write_all(STD_ERROR_HANDLE, narrow(value));
        } else if (name == L"alternate") {
            const long count = std::stol(std::wstring(value));
            for (long n = 0; n < count; ++n) {
                write_all(STD_OUTPUT_HANDLE, "out " + std::to_string(n) + "\n");
                write_all(STD_ERROR_HANDLE, "err " + std::to_string(n) + "\n");
            }
        } else if (name == L"sleep") {
            ::Sleep(static_cast<DWORD>(std::stoul(std::wstring(value))));
        } else if (name == L"exit") {
            std::_Exit(std::stoi(std::wstring(value)));
        } else if (name == L"pidfile") {
            // With FILE_APPEND_DATA and no general write access, writes go to the end of the file,
            // so several children can add lines without overwriting one another.
            const HANDLE file =
                ::CreateFileW(std::wstring(value).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) return 123;
            const std::string line = std::to_string(::GetCurrentProcessId()) + "\n";
            DWORD written = 0;
            ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            ::CloseHandle(file);
        } else if (name == L"wait-pids") {
            // The last colon, since the path may hold one after the drive letter: "C:\p:2" gives
            // path "C:\p" and count 2.
            const std::size_t second = value.rfind(L':');
            const std::wstring path(value.substr(0, second));
            const long count = std::stol(std::wstring(value.substr(second + 1)));
            for (;;) {
                long lines = 0;
                // A file that isn't there yet counts as 0 lines and the wait goes on. Sharing for
                // write lets the others append while this handle is open.
                const HANDLE file =
                    ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    char buffer[256];
                    DWORD got = 0;
                    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
                        lines += std::count(buffer, buffer + got, '\n');
                    ::CloseHandle(file);
                }
                if (lines >= count) break;
                ::Sleep(2);
            }
        } else if (name == L"console") {
            const HWND window = ::GetConsoleWindow();
            write_all(STD_OUTPUT_HANDLE, window && ::IsWindowVisible(window)
                                             ? "console window: shown\n"
                                             : "console window: none\n");
        } else if (name == L"spawn") {
            spawn_copy(value);
        } else {
            // An empty op, as from a trailing comma in spawn, ends here too. Ops before it have
            // already taken effect.
            write_all(STD_ERROR_HANDLE, "test_child: unknown op " + narrow(op) + "\n");
            return 124;
        }
    }
    return 0;
}
