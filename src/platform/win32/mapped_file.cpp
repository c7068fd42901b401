/*
 * Opens a file read-only and maps all of it into memory; the view and mapping handle pass to the
 * returned object, whose destructor releases both.
 */
#include "platform/mapped_file.h"

#include <windows.h>

#include <utility>

namespace korvane {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    // A zero-length file cannot be mapped, so an empty file ends as nullopt, just like a failed
    // size query.
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0)
        mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ::CloseHandle(file);  // the mapping keeps the file
    if (!mapping) return std::nullopt;
    const void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
        ::CloseHandle(mapping);
        return std::nullopt;
    }
    return MappedFile(data, static_cast<std::size_t>(size.QuadPart), mapping);
}

// Emptying the source leaves its destructor nothing to release, so the view is unmapped only once.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      handle_(std::exchange(other.handle_, nullptr)) {}

MappedFile::~MappedFile() {
    if (data_) ::UnmapViewOfFile(data_);
    if (handle_) ::CloseHandle(handle_);
}

}  // namespace korvane
