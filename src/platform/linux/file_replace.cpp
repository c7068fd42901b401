#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/os_error.h"

namespace korvane {

namespace {
std::atomic<unsigned> temp_counter{0};
}

std::expected<AtomicFileWriter, std::string> AtomicFileWriter::create(
    const std::filesystem::path& target, bool executable) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp-";
        name += std::to_string(getpid());
        name += '-';
        name += std::to_string(temp_counter++);
        std::filesystem::path temporary = folder / name;
        // O_EXCL refuses a name that exists, so a leftover from an earlier process with the same
        // id costs one attempt and the next counter value is tried.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              executable ? 0755 : 0644);
        if (fd >= 0) return AtomicFileWriter(target, std::move(temporary), fd);
        if (errno != EEXIST) return std::unexpected(last_os_error_text());
    }
    return std::unexpected(os_error_text(EEXIST));
}

bool process_may_be_running(std::uint64_t id) {
    // kill reads 0 and negative ids as process groups, so 0 and ids too large for pid_t are turned
    // away first.
    if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 just tests the id; EPERM means the process exists but may not be signalled.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void AtomicFileWriter::discard() noexcept {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
    ::unlink(temporary_.c_str());
}

std::expected<void, std::string> AtomicFileWriter::write(std::string_view bytes) {
    // write may take fewer bytes than it is offered, so the remainder is offered again.
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::write_at(std::uint64_t offset,
                                                            std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(),
                                   static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // pwrite does not move the file position, so the offset advances by hand: if 4 of 10 bytes
        // at 100 are taken, the other 6 go to 104.
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<void, std::string> AtomicFileWriter::resize(std::uint64_t size) {
    while (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
        if (errno != EINTR) return std::unexpected(last_os_error_text());
    return {};
}

std::expected<void, std::string> AtomicFileWriter::commit() {
    const int fd = static_cast<int>(handle_);
    if (::fsync(fd) != 0) return std::unexpected(last_os_error_text());
    handle_ = -1;
    if (::close(fd) != 0) {
        const std::string error = last_os_error_text();
        ::unlink(temporary_.c_str());
        return std::unexpected(error);
    }
    if (auto moved = replace_file(temporary_, target_); !moved) {
        ::unlink(temporary_.c_str());
        return moved;
    }
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error_text());
    return {};
}

}  // namespace korvane
