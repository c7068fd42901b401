// Links dropped onto the window: a link itself, or a text file of links, one a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A text file of links larger than this is not read.
inline constexpr std::size_t kMaxLinkFileSize = 1 << 20;

// Whether text is one web link: "http://..." or "https://..." (either case) with no blanks or
// control characters.
bool is_link(std::string_view text);

// The links in what was dropped, in order: an item that is a link is taken as it is; any other
// is the path of a file, read as UTF-8 text (at most kMaxLinkFileSize bytes) whose lines that
// are links are taken, blank lines and others skipped. A file that cannot be read gives none.
std::vector<std::string> links_from_drop(const std::vector<std::string>& items);

// The URL field's text with links added after what it holds, one a line, as if pasted.
std::string append_links(std::string_view field, const std::vector<std::string>& links);

}  // namespace korvane
