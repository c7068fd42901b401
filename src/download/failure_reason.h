// What the status line says about a download that failed: yt-dlp's own reason when it gave one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The reason in one of yt-dlp's "ERROR: " lines, without that prefix, without the advice about
// its command-line options and bug reports that follows, and without the "(caused by ...)"
// that repeats it; nullopt for any other line.
std::optional<std::string> yt_dlp_error_reason(std::string_view line);

// Whether yt-dlp's reason says that no format matched the request.
bool is_format_unavailable(std::string_view reason);

}  // namespace korvane
