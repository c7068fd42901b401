#include "download/format_selector.h"

#include <cstdint>
#include <optional>

namespace korvane {

namespace {

constexpr std::uint32_t kFallbackHeight = 720;

// "1080p" -> 1080: trailing "p"s dropped, an optional "+", then decimal digits that fit in
// 32 bits unsigned.
std::optional<std::uint32_t> height_of(std::string_view quality) {
    while (!quality.empty() && quality.back() == 'p')
        quality.remove_suffix(1);
    if (quality.starts_with('+')) quality.remove_prefix(1);
    if (quality.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : quality) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string build_format_selector(std::string_view quality, std::string_view format) {
    const std::string ext = "[ext=" + std::string(format) + "]";
    if (quality == "best") return "best" + ext;
    if (quality == "worst") return "worst" + ext;
    const std::uint32_t height = height_of(quality).value_or(kFallbackHeight);
    return "best[height<=" + std::to_string(height) + "]" + ext;
}

}  // namespace korvane
