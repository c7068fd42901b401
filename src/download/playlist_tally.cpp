#include "download/playlist_tally.h"

#include <algorithm>

namespace korvane {

namespace {

// A decimal number that fits in 32 bits, and the rest of the text after it.
std::optional<std::uint32_t> read_number(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (value > UINT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<PlaylistItem> playlist_item_line(std::string_view line) {
    constexpr std::string_view kPrefix = "[download] Downloading item ";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    line.remove_prefix(kPrefix.size());
    const auto item = read_number(line);
    if (!item || !line.starts_with(" of ")) return std::nullopt;
    line.remove_prefix(4);
    const auto count = read_number(line);
    if (!count || !line.empty() || *item == 0 || *item > *count) return std::nullopt;
    return PlaylistItem{*item, *count};
}

bool PlaylistTally::take_line(std::string_view line) {
    if (const auto item = playlist_item_line(line)) {
        current = *item;
        return true;
    }
    // yt-dlp may write several errors for one item; an error before the first item is the
    // list's own and counts against none.
    if (line.starts_with("ERROR: ") && current.item > 0) {
        const auto at = std::lower_bound(failed.begin(), failed.end(), current.item);
        if (at == failed.end() || *at != current.item) failed.insert(at, current.item);
    }
    return false;
}

std::uint32_t PlaylistTally::completed_count() const {
    return current.count > failed_count() ? current.count - failed_count() : 0;
}

}  // namespace korvane
