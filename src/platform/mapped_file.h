// A read-only view of a whole file, mapped rather than read: pages are shared with the page
// cache and only those that are touched are brought in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace korvane {

class MappedFile {
  public:
    // nullopt when the file cannot be opened or mapped, or is empty.
    static std::optional<MappedFile> open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile();

    const void* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    MappedFile(const void* data, std::size_t size, void* handle)
        : data_(data), size_(size), handle_(handle) {}

    const void* data_ = nullptr;
    std::size_t size_ = 0;
    void* handle_ = nullptr;  // the mapping object on Windows; unused on Linux
};

}  // namespace korvane
