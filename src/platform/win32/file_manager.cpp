// Explorer, with the file selected: the shell's own call, else explorer.exe /select.
#include <windows.h>
// After windows.h
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "common/paths.h"
#include "platform/file_manager.h"
#include "platform/os_error.h"

namespace korvane {

namespace {

// COM for this thread for the length of one call; a thread already initialised in another
// mode can still use the shell.
class ComScope {
  public:
    ComScope()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT result_;
};

bool select_in_shell(const std::filesystem::path& file) {
    const ComScope com;
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
    if (!item) return false;
    // The file's own item with no children: its folder opens with it selected.
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
    return SUCCEEDED(shown);
}

// explorer.exe from the Windows folder, never found by a search; a path holds no '"', so
// quotes keep it whole.
std::expected<void, std::string> select_with_explorer(const std::filesystem::path& file) {
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return std::unexpected(last_os_error_text());
    const std::wstring explorer = std::wstring(windows, length) + L"\\explorer.exe";
    std::wstring command = L"\"" + explorer + L"\" /select,\"" + file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return std::unexpected(last_os_error_text());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace

std::expected<void, Failure> show_in_folder(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(Failure{FailureCode::FolderNotOpened,
                                       path_to_utf8(file.parent_path()), os_error_text(error)});
    // A file deleted since: its folder, and the word that the file is gone.
    std::error_code gone;
    if (!std::filesystem::exists(absolute, gone)) {
        if (auto opened = open_folder(absolute.parent_path()); !opened) return opened;
        return std::unexpected(Failure{FailureCode::FileGone, path_to_utf8(absolute.filename())});
    }
    if (select_in_shell(absolute)) return {};
    if (auto started = select_with_explorer(absolute); !started)
        return std::unexpected(Failure{FailureCode::FolderNotOpened,
                                       path_to_utf8(absolute.parent_path()),
                                       "explorer.exe: " + started.error()});
    return {};
}

namespace {

// The shell's "open" of a file or a folder; why not, when it refused.
std::expected<void, std::string> shell_open(const std::filesystem::path& absolute) {
    const ComScope com;  // the shell may hand the file to a COM server
    const auto done = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", absolute.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Above 32: the request was taken.
    if (done <= 32) return std::unexpected(last_os_error_text());
    return {};
}

}  // namespace

std::expected<void, Failure> open_folder(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FolderNotOpened, path_to_utf8(folder), os_error_text(error)});
    if (auto opened = shell_open(absolute); !opened)
        return std::unexpected(
            Failure{FailureCode::FolderNotOpened, path_to_utf8(absolute), opened.error()});
    return {};
}

std::expected<void, Failure> open_file(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FileNotOpened, path_to_utf8(file), os_error_text(error)});
    if (auto opened = shell_open(absolute); !opened)
        return std::unexpected(
            Failure{FailureCode::FileNotOpened, path_to_utf8(absolute), opened.error()});
    return {};
}

}  // namespace korvane
