// What a link to a list has done so far, from yt-dlp's list lines: lists within lists (a channel
// and its tabs) counted as the videos they hold, and item lines that a title forged refused.
#pragma once

#include <cstdint>
#include <vector>

#include "common/job.h"

namespace korvane {

struct PlaylistTally {
    // One list being gone through; the innermost is last.
    struct Frame {
        std::uint32_t count =
            0;  // its items, from yt-dlp's "Downloading N items" line; 0 until then
        std::uint32_t item = 0;   // the item under way, from 1
        std::uint32_t lists = 0;  // items that turned out to be lists themselves
        std::uint32_t failed = 0;
        bool item_is_list = false;  // the item under way is a list
        bool item_failed = false;   // the item under way has had an error
        bool announced = false;     // begun by a "Downloading playlist" line: its count is awaited
    };
    std::vector<Frame> frames;
    std::uint32_t done_videos = 0;  // videos of the lists already gone through
    std::uint32_t done_failed = 0;
    bool announced_any = false;  // yt-dlp has said that a list starts

    // "[download] Downloading playlist: ..."; an item under way of the enclosing list is a list.
    void list_started();
    // "... Downloading N items" of the list just started.
    void list_count(std::uint32_t count);
    // "[download] Finished downloading playlist: ...".
    void list_finished();
    // "[download] Downloading item i of N": true when it is the next item of the innermost list
    // (a line that a title forged does not follow on from the one before).
    bool take_item(std::uint32_t item, std::uint32_t count);
    // An error counts against the item under way, each item once; one outside any item is the
    // list's own.
    void count_failure();

    // The innermost list's item under way, the videos of every list so far and their failures.
    ListProgress progress() const;
};

}  // namespace korvane
