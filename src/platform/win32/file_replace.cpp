/*
 * Builds a file's new content in a temporary file beside the target, which keeps its old content
 * until commit renames the temporary over it. After create, the write calls and resize work on the
 * open handle; then commit flushes, closes and moves the file, or discard deletes it. A handle_ of
 * -1 means that neither closing nor deleting is left to discard.
 */
#include "platform/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/os_error.h"

namespace korvane {

namespace {

std::atomic<unsigned> temp_counter{0};

HANDLE as_handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::create(
    const std::filesystem::path& target, bool /*executable: every file can run on Windows*/) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // CREATE_NEW refuses a name that exists, perhaps left by an earlier process with the same id;
    // the next counter value then gives a new name. Other errors end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temporary = folder / (L"." + target.filename().native() + L".tmp-" +
                                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                    std::to_wstring(temp_counter++));
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return AtomicFileWriter(target, std::move(temporary),
                                    reinterpret_cast<intptr_t>(handle));
        if (GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_os_error_text());
    }
    return std::unexpected(os_error_text(ERROR_FILE_EXISTS));
}

// In doubt the answer is yes: a process that denies access, or whose exit code cannot be read,
// counts as running.
bool process_may_be_running(std::uint64_t id) {
    // Ids are 32 bits wide; without this check the cast below would turn 0x100000001 into process
    // 1.
    if (id == 0 || id > 0xFFFFFFFFu) return false;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

void AtomicFileWriter::discard() noexcept {
    if (handle_ == -1) return;
    // Opened without sharing, the file cannot be deleted until this handle is closed.
    CloseHandle(as_handle(handle_));
    handle_ = -1;
    DeleteFileW(temporary_.c_str());
}

std::expected<void, std::string> AtomicFileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in a DWORD, so larger data goes in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr))
            return std::unexpected(last_os_error_text());
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::write_at(std::uint64_t offset,
                                                            std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        OVERLAPPED at{};
        // The offset is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        // Past the end of the file the system fills the gap with zeros.
        if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, &at))
            return std::unexpected(last_os_error_text());
        bytes.remove_prefix(written);
        offset += written;
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::resize(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(as_handle(handle_), FileEndOfFileInfo, &end, sizeof end))
        return std::unexpected(last_os_error_text());
    return {};
}

std::expected<void, std::string> AtomicFileWriter::commit() {
    const HANDLE handle = as_handle(handle_);
    // Flushed before the rename, so the target's name does not come to stand for unwritten data.
    // On failure the handle stays open for discard.
    if (!FlushFileBuffers(handle)) return std::unexpected(last_os_error_text());
    // From here discard does nothing, so each failure below deletes the temporary itself.
    handle_ = -1;
    if (!CloseHandle(handle)) {
        const std::string error = last_os_error_text();
        DeleteFileW(temporary_.c_str());
        return std::unexpected(error);
    }
    if (auto moved = replace_file(temporary_, target_); !moved) {
        DeleteFileW(temporary_.c_str());
        return moved;
    }
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    // No copying between volumes is allowed, so both paths must be on the same one.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::unexpected(last_os_error_text());
    return {};
}

}  // namespace korvane
