// A file that only this user can read, alone in a folder of its own under the system's
// temporary folder, for what a child program is to read and nobody else may: both go with it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

class PrivateFile {
  public:
    // Writes bytes into name, in a new folder under the temporary folder that only this user may
    // enter. Error: what failed, with the OS text.
    static std::expected<PrivateFile, std::string> write(std::string_view name,
                                                         std::string_view bytes);
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile();  // removes the file and its folder

    const std::filesystem::path& path() const { return path_; }

  private:
    PrivateFile(std::filesystem::path folder, std::filesystem::path path)
        : folder_(std::move(folder)), path_(std::move(path)) {}
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

}  // namespace korvane
