// The History view: every finished download, newest first, searched by title or link; each
// entry opened, shown in its folder, queued again or removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/history.h"

namespace korvane {

struct App;
struct FocusRing;

// Entries the search looks at in one frame: 10,000 take a few frames, none of them long.
inline constexpr std::size_t kHistorySearchPerFrame = 2'500;

struct HistoryView {
    bool open = false;
    std::string search;     // the field's text
    HistorySearch results;  // of search, over the App's history
    // Whether each shown entry's file is there, looked at once while the view is open.
    std::unordered_map<HistoryId, bool> file_there;
};

// Draws the view when it is open, as a window over the main one, its controls alone in the
// ring. Whether it wants another frame soon (a search still running).
bool draw_history_view(HistoryView& view, App& app, FocusRing& focus);

}  // namespace korvane
