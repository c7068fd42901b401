#include "app/dropped_links.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"

namespace korvane {

namespace {

// The text of a small regular file; empty when it is not one or cannot be read.
std::string small_file_text(const std::string& path) {
    const auto file = utf8_to_path(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > kMaxLinkFileSize || error)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    return is_valid_utf8(text) ? text : std::string();
}

}  // namespace

bool is_link(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || colon + 3 == text.size()) return false;
    std::string scheme(text.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // A file:// link is a file on this computer, not a page yt-dlp can read.
    if (scheme != "http" && scheme != "https") return false;
    return std::ranges::none_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

std::vector<std::string> links_from_drop(const std::vector<std::string>& items) {
    std::vector<std::string> links;
    for (const std::string& item : items) {
        if (const std::string_view whole = trim(item); is_link(whole)) {
            links.emplace_back(whole);
            continue;
        }
        const std::string text = small_file_text(item);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line = trim(std::string_view(text).substr(start, end - start));
            if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // Notepad's mark
            if (is_link(line)) links.emplace_back(line);
            start = end + 1;
        }
    }
    return links;
}

std::string append_links(std::string_view field, const std::vector<std::string>& links) {
    std::string text(field);
    for (const std::string& link : links) {
        if (!trim(text).empty() && !text.ends_with('\n')) text.push_back('\n');
        if (trim(text).empty()) text.clear();
        text += link;
    }
    return text;
}

}  // namespace korvane
