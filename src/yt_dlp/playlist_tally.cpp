#include "yt_dlp/playlist_tally.h"

namespace korvane {

void PlaylistTally::list_started() {
    if (!frames.empty() && frames.back().item > 0) frames.back().item_is_list = true;
    frames.emplace_back();
    frames.back().announced = true;
    announced_any = true;
}

void PlaylistTally::list_count(std::uint32_t count) {
    if (!frames.empty() && frames.back().item == 0) frames.back().count = count;
}

void PlaylistTally::list_finished() {
    if (frames.empty()) return;
    const Frame frame = frames.back();
    frames.pop_back();
    done_videos += frame.count - std::min(frame.count, frame.lists + frame.item_is_list);
    done_failed += frame.failed;
}

bool PlaylistTally::take_item(std::uint32_t item, std::uint32_t count) {
    if (frames.empty()) {
        // Outside every list yt-dlp announced, an item line is one that a title forged; with no
        // list announced at all, yt-dlp's wording is not the one known here: take the items as
        // they come.
        if (announced_any) return false;
        frames.emplace_back();
        frames.back().count = count;
        frames.back().item = item - 1;
    }
    Frame& frame = frames.back();
    // Before its count, an announced list's item line can only be one that its title forged.
    if (count != frame.count || item != frame.item + 1) return false;
    frame.lists += frame.item_is_list;
    frame.item = item;
    frame.item_is_list = false;
    frame.item_failed = false;
    return true;
}

void PlaylistTally::count_failure() {
    if (frames.empty() || frames.back().item == 0) return;
    Frame& frame = frames.back();
    if (frame.item_failed || frame.item_is_list) return;  // yt-dlp may write several errors
    frame.item_failed = true;
    ++frame.failed;
}

ListProgress PlaylistTally::progress() const {
    ListProgress out;
    out.videos = done_videos;
    out.failed = done_failed;
    for (const Frame& frame : frames) {
        out.videos += frame.count - std::min(frame.count, frame.lists + frame.item_is_list);
        out.failed += frame.failed;
    }
    if (!frames.empty()) {
        out.item = frames.back().item;
        out.count = frames.back().count;
    }
    return out;
}

}  // namespace korvane
