// Taking executables out of a release archive held in memory (ZIP, and tar.xz on Linux).
// The archive is read where it lies; members stream to their files through the reader's
// own small buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "common/cancel.h"

namespace korvane {

// The most one extracted tool may hold. The largest real one is about 150 MB, so anything
// near this is a damaged or hostile archive, not a tool.
inline constexpr std::uint64_t kMaxToolBytes = std::uint64_t{1} << 30;

// Only a regular file counts as a tool: a link or special file carrying a tool's name fails
// the extraction with a text that names the entry, and nothing is replaced. So does a member
// larger than max_bytes, which is never written. A directory carrying the name is passed over,
// and named as the failure only when no file of that name follows. A damaged archive is named
// by its kind ("invalid tar.xz archive: ..."). cancelled is polled between members and between
// blocks of data; once it is true the extraction ends with Cancelled, replacing nothing.

// Writes the member stored under exactly stored_name (at the archive's root) to target,
// replacing it atomically; creates target's folder once the archive has opened.
Cancellable<> extract_member(std::string_view archive, std::string_view stored_name,
                             const std::filesystem::path& target,
                             std::uint64_t max_bytes = kMaxToolBytes,
                             const std::function<bool()>& cancelled = {});

// Writes the members whose last name component is exactly the ffmpeg and ffprobe file names
// into dir, creating dir once the archive has opened. Both files are put in place only once
// both were extracted; otherwise nothing is replaced.
Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> extract_ffmpeg_pair(
    std::string_view archive, const std::filesystem::path& dir,
    std::uint64_t max_bytes = kMaxToolBytes, const std::function<bool()>& cancelled = {});

}  // namespace korvane
