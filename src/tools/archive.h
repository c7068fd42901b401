// Taking executables out of a release archive held in memory (ZIP, and tar.xz on Linux).
// The archive is read where it lies; members stream to their files through the reader's
// own small buffers.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

// Writes the member stored under exactly stored_name (at the archive's root) to target,
// replacing it atomically; creates target's folder once the archive has opened.
std::expected<void, std::string> extract_member(std::string_view archive,
                                                std::string_view stored_name,
                                                const std::filesystem::path& target);

// Writes the members whose last name component is exactly the ffmpeg and ffprobe file names
// into dir, creating dir once the archive has opened. Both files are put in place only once
// both were extracted; otherwise nothing is replaced.
std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string>
extract_ffmpeg_pair(std::string_view archive, const std::filesystem::path& dir);

}  // namespace korvane
