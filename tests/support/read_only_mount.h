// A folder made read-only for everyone, root included (Linux).
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace korvane::test {

// Makes a folder read-only for everyone, root included, by binding it read-only over itself;
// undone when dropped. Needs the right to mount.
class ReadOnlyMount {
  public:
    explicit ReadOnlyMount(const std::filesystem::path& folder) : folder_(folder) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0)
            error_ = std::strerror(errno);
    }
    ~ReadOnlyMount() { undo(); }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool ok() const { return mounted_ && error_.empty(); }
    const std::string& error() const { return error_; }
    void undo() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        mounted_ = false;
    }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace korvane::test
