// What the desktop hears of the queue and what korvane takes from it: the notice when the
// queue ends (or an item fails) unseen, whether the computer is kept awake, and links copied
// to the clipboard. Decisions only; the window calls the system's services with them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/queue.h"
#include "localization/catalogue.h"

namespace korvane {

class App;

// A notice for the system's notification service.
struct DesktopNotice {
    std::string title;
    std::string body;
    bool operator==(const DesktopNotice&) const = default;
};

// The queue as last looked at.
struct QueueWatch {
    std::map<ItemId, bool> running;  // the items running at the last look
    unsigned done = 0;               // items that ended well since the queue became busy
    unsigned failed = 0;
    bool failure_told = false;  // a failure was told since the window was last in front
    bool was_busy = false;
};

// One look at the queue after a frame. A notice when, with the window not in front, the queue
// has just ended (how many ended well and how many failed), or an item has failed while others
// go on (once until the window is in front again); nullopt otherwise.
std::optional<DesktopNotice> watch_queue(QueueWatch& watch, const std::vector<QueueItem>& queue,
                                         bool in_front, Language language);

// Whether downloads run, which is while the computer is kept awake.
bool queue_keeps_awake(const std::vector<QueueItem>& queue);

// The clipboard as last looked at.
struct ClipboardWatch {
    std::optional<std::string> seen;  // its text at the last look; nullopt before the first
    std::string taken;                // the link last taken from it
};

// The link to take from the clipboard's text of now: a text that is one web link (blanks and
// a copied path's quotes around it aside), new since the last look and not the link taken
// last. The first look only notes what the clipboard held before.
std::optional<std::string> take_clipboard_link(ClipboardWatch& watch,
                                               const std::optional<std::string>& text);

// A link taken from the clipboard: into the URL field in place of what it held (its card then
// comes), and into the queue at once when the settings say so.
void use_clipboard_link(App& app, std::string link);

}  // namespace korvane
