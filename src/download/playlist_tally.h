// What yt-dlp's lines tell of a link to a list: which item is being downloaded, and which
// items failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane {

// "[download] Downloading item 3 of 20" as yt-dlp writes it before each item of a list.
struct PlaylistItem {
    std::uint32_t item = 0;   // from 1
    std::uint32_t count = 0;  // items in the list
};
std::optional<PlaylistItem> playlist_item_line(std::string_view line);

// The items of one download, fed with its output lines in the order they arrive.
struct PlaylistTally {
    PlaylistItem current;               // count 0 until yt-dlp starts the first item
    std::vector<std::uint32_t> failed;  // items with an "ERROR: " line, each once, ascending

    bool is_list() const { return current.count > 0; }
    // Takes an item line, or an error line that counts against the current item. Returns
    // whether the line started a new item.
    bool take_line(std::string_view line);
    std::uint32_t failed_count() const { return static_cast<std::uint32_t>(failed.size()); }
    std::uint32_t completed_count() const;  // of a list that yt-dlp went through to its end
};

}  // namespace korvane
