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

// A field yt-dlp could not fill: its own words for that, or the template's placeholder.
bool is_unknown(std::string_view field) {
    return field.empty() || field.starts_with("Unknown") || field == "NA" || field == "N/A" ||
           field.starts_with("--");
}

std::string known(std::string_view field) {
    field = trim(field);
    return is_unknown(field) ? std::string() : std::string(field);
}

}  // namespace

std::optional<ProgressLine> parse_progress_line(std::string_view line) {
    constexpr std::string_view kTag = "[download]";
    if (!line.starts_with(kTag)) return std::nullopt;
    const std::string_view rest = line.substr(kTag.size());
    // "<percent> of <size> at <speed> ETA <eta>": each part after the one before.
    const std::size_t of = rest.find(" of ");
    const std::size_t at = rest.find(" at ", of == std::string_view::npos ? 0 : of);
    const std::size_t eta = rest.find(" ETA ", at == std::string_view::npos ? 0 : at);
    if (of == std::string_view::npos || at == std::string_view::npos ||
        eta == std::string_view::npos)
        return std::nullopt;
    const auto percent = token_percent(trim(rest.substr(0, of)));
    if (!percent) return std::nullopt;
    ProgressLine progress{*percent, known(rest.substr(at + 4, eta - at - 4)),
                          known(rest.substr(eta + 5))};
    if (!progress.speed.ends_with("/s")) progress.speed.clear();
    return progress;
}

ProgressFigures parse_progress_figures(std::string_view line) {
    auto progress = parse_progress_line(line);
    if (!progress) return {};
    return {std::move(progress->speed), std::move(progress->eta)};
}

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
