/*
 * Maps a whole file into memory read-only and unmaps it when the owning object is destroyed.
 * Opening hands the address and size to the object, a move transfers them, and a null address
 * marks an object that owns nothing.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace korvane {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    void* data = MAP_FAILED;
    // mmap refuses a length of zero, so an empty file also gives nullopt.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        data =
            ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (data == MAP_FAILED) return std::nullopt;
    return MappedFile(data, static_cast<std::size_t>(info.st_size), nullptr);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      handle_(std::exchange(other.handle_, nullptr)) {}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<void*>(data_), size_);
}

}  // namespace korvane
