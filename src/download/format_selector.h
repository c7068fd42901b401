// Turns the chosen quality and container format into a yt-dlp format selector.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// "best[ext=F]", "worst[ext=F]" or "best[height<=H][ext=F]"; an unreadable height means 720.
std::string build_format_selector(std::string_view quality, std::string_view format);

}  // namespace korvane
