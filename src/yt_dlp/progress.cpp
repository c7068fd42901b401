/*
 * Finds a percentage in a line of text by cutting it into white-space separated tokens and taking
 * the first that reads whole as a number from 0 to 100. The text behind a bracketed tag is tried
 * first; only when that yields nothing is the line scanned from its start, tag included. Nothing
 * is kept between calls.
 */
#include "yt_dlp/progress.h"

#include <charconv>

#include "common/text.h"

namespace korvane {

namespace {

std::optional<float> token_percent(std::string_view token) {
    if (!token.ends_with('%')) return std::nullopt;
    while (token.ends_with('%'))
        token.remove_suffix(1);
    // from_chars takes no leading "+"; a sign after it must still fail.
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        // Without this, "+-0%" would go to from_chars as "-0" and pass the range check below.
        if (token.starts_with('-')) return std::nullopt;
    }
    float value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The number must fill the token: "45.2x%" stops at the x and is refused, as is a bare "%",
    // now empty.
    if (token.empty() || error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    if (!(value >= 0.0f && value <= 100.0f)) return std::nullopt;  // NaN fails too
    return value;
}

std::optional<float> first_percent_token(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t space = leading_space_length(text.substr(i))) {
            i += space;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && leading_space_length(text.substr(i)) == 0)
            i += leading_char_length(text.substr(i));
        if (auto value = token_percent(text.substr(start, std::min(i, text.size()) - start)))
            return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<float> parse_progress_percent(std::string_view line) {
    // yt-dlp's lines start with a tag such as "[download]"; look after it first.
    const std::size_t open = line.find('[');
    if (open != std::string_view::npos) {
        const std::size_t close = line.find(']', open);
        if (close != std::string_view::npos) {
            if (auto value = first_percent_token(line.substr(close + 1))) return value;
        }
    }
    return first_percent_token(line);
}

}  // namespace korvane
