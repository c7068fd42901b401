#include "tools/checksum.h"

#include <algorithm>
#include <cctype>

namespace korvane {

namespace {

bool is_hash(std::string_view token) {
    return token.size() == 64 &&
           std::ranges::all_of(token, [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string_view hex) {
    std::string out(hex);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// PowerShell may write UTF-16: the hex digits and names we look for are ASCII, so keeping
// the low byte of each unit is enough.
std::string without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return std::string(text.substr(3));
    if (text.starts_with("\xFF\xFE")) {
        std::string narrow;
        for (std::size_t i = 2; i + 1 < text.size(); i += 2)
            narrow.push_back(text[i]);
        return narrow;
    }
    return std::string(text);
}

}  // namespace

std::expected<std::string, Failure> published_sha256(std::string_view raw,
                                                     std::string_view asset_name) {
    const std::string text = without_bom(raw);
    bool listed = false;  // the file has "hash  name" lines
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && is_blank(line.back()))
            line.remove_suffix(1);
        // GNU form: the hash, one space, then a space (text mode) or '*' (binary), then the name.
        if (line.size() < 67 || !is_hash(line.substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*'))
            continue;
        listed = true;
        if (line.substr(66) == asset_name) return lower(line.substr(0, 64));
    }
    if (listed)
        return std::unexpected(Failure{FailureCode::ChecksumNotListed, std::string(asset_name)});

    std::string_view tokens = text;
    while (!tokens.empty()) {
        const auto begin = std::ranges::find_if_not(tokens, is_blank);
        tokens.remove_prefix(static_cast<std::size_t>(begin - tokens.begin()));
        const auto end = std::ranges::find_if(tokens, is_blank);
        const std::string_view token =
            tokens.substr(0, static_cast<std::size_t>(end - tokens.begin()));
        if (is_hash(token)) return lower(token);
        tokens.remove_prefix(token.size());
    }
    return std::unexpected(Failure{FailureCode::NoChecksumFound});
}

}  // namespace korvane
