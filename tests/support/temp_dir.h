// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace korvane::test {

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id keeps test processes that run side by side apart, the counter the objects
        // within one process: the third folder of process 812 is korvane-test-812-2.
        path_ = std::filesystem::temp_directory_path() /
                ("korvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids come round again, so a folder left behind by a process that died early may
        // already have this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken the folder's write permission away, and without it the entries
        // inside could not be deleted.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, which ReleaseHost uses to wait for its
// port file.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

}  // namespace korvane::test
