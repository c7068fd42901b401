// Percentages as yt-dlp writes them ("45.2%").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The first white-space separated token that ends in "%" and, without its trailing "%" run,
// reads as a number from 0 to 100: first in the text after the first "[...]", then in the
// whole line. The percentage itself (45.2 for "45.2%"), or nothing.
std::optional<float> parse_progress_percent(std::string_view line);

}  // namespace korvane
