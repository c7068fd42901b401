// Taking executables out of a release archive held in memory (ZIP, and tar.xz on Linux).
// The archive is read where it lies; members stream to their files through the reader's
// own small buffers.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

// The most one extracted tool may hold. The largest real one is about 150 MB, so anything
// near this is a damaged or hostile archive, not a tool.
inline constexpr std::uint64_t kMaxToolBytes = std::uint64_t{1} << 30;

// Only a regular file counts as a tool: a directory, link or special file carrying a tool's
// name fails the extraction with a text that names the entry, and nothing is replaced. So does
// a member larger than max_bytes, which is never written.

// Writes the member stored under exactly stored_name (at the archive's root) to target,
// replacing it atomically; creates target's folder once the archive has opened.
std::expected<void, std::string> extract_member(std::string_view archive,
                                                std::string_view stored_name,
                                                const std::filesystem::path& target,
                                                std::uint64_t max_bytes = kMaxToolBytes);

// Writes the members whose last name component is exactly the ffmpeg and ffprobe file names
// into dir, creating dir once the archive has opened. Both files are put in place only once
// both were extracted; otherwise nothing is replaced.
std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string>
extract_ffmpeg_pair(std::string_view archive, const std::filesystem::path& dir,
                    std::uint64_t max_bytes = kMaxToolBytes);

}  // namespace korvane
