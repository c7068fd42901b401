// Percentages in yt-dlp's output lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// How yt-dlp is asked to write its progress: the shape parse_progress_line reads.
inline constexpr std::string_view kProgressTemplate =
    "[download] %(progress._percent_str)s of %(progress._total_bytes_str)s at "
    "%(progress._speed_str)s ETA %(progress._eta_str)s";

// The first white-space separated token that ends in "%" and, without its trailing "%" run,
// reads as a number from 0 to 100: first in the text after the first "[...]", then in the
// whole line. The percentage itself (45.2 for "45.2%"), or nothing.
std::optional<float> parse_progress_percent(std::string_view line);

// Speed and time left from a line of our progress template,
// "[download]  37.2% of  10.00MiB at    2.10MiB/s ETA 00:15", as yt-dlp wrote them ("2.10MiB/s",
// "00:15"). Each is empty when the line has another shape or yt-dlp did not know it yet
// ("Unknown B/s", "Unknown", "NA").
struct ProgressFigures {
    std::string speed;
    std::string eta;
};
ProgressFigures parse_progress_figures(std::string_view line);

// A line of our progress template and nothing else: a title that holds "99%" on another line
// of yt-dlp's is no progress.
struct ProgressLine {
    float percent = 0;
    std::string speed;  // as in ProgressFigures
    std::string eta;
};
std::optional<ProgressLine> parse_progress_line(std::string_view line);

}  // namespace korvane
