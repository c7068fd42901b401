#include "yt_dlp/progress.h"

#include <charconv>

#include "common/text.h"

namespace korvane {

namespace {

// Length of the UTF-8 sequence that starts with lead; the line is already valid UTF-8.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// The white space character at the start of text, as its length in bytes; 0 if there is none.
std::size_t space_length(std::string_view text) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return is_unicode_space(lead) ? 1 : 0;
    const std::size_t length = sequence_length(lead);
    if (length > text.size()) return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return is_unicode_space(code) ? length : 0;
}

std::optional<float> token_percent(std::string_view token) {
    if (!token.ends_with('%')) return std::nullopt;
    while (token.ends_with('%'))
        token.remove_suffix(1);
    // from_chars takes no leading "+"; a sign after it must still fail.
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        if (token.starts_with('-')) return std::nullopt;
    }
    float value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    if (!(value >= 0.0f && value <= 100.0f)) return std::nullopt;  // NaN fails too
    return value;
}

std::optional<float> first_percent_token(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t space = space_length(text.substr(i))) {
            i += space;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && space_length(text.substr(i)) == 0)
            i += sequence_length(static_cast<unsigned char>(text[i]));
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
