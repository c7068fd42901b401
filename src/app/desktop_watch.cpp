#include "app/desktop_watch.h"

#include <utility>

#include "app/app.h"
#include "app/dropped_links.h"
#include "common/text.h"

namespace korvane {

std::optional<DesktopNotice> watch_queue(QueueWatch& watch, const std::vector<QueueItem>& queue,
                                         bool in_front, Language language) {
    std::map<ItemId, bool> running;
    bool busy = false;
    const QueueItem* failed_now = nullptr;
    // Only the items that ran at the last look can have ended since: the walk finds them, and
    // the map stays as small as what runs.
    for (const QueueItem& item : queue) {
        if (item.state == ItemState::Running) running.emplace(item.id, true);
        busy = busy || !item.ended();
        if (!watch.running.contains(item.id) || !item.ended()) continue;
        if (item.finished()) {
            ++watch.done;
        } else if (item.state == ItemState::Failed) {
            ++watch.failed;
            failed_now = &item;
        }
    }
    watch.running = std::move(running);
    if (in_front) watch.failure_told = false;
    std::optional<DesktopNotice> notice;
    const std::string title = "korvane";
    if (watch.was_busy && !busy) {
        if (!in_front && (watch.done > 0 || watch.failed > 0)) {
            const std::string done = std::to_string(watch.done);
            notice = DesktopNotice{
                title, watch.failed == 0
                           ? fill_in(tr(language, "notice_done"), {{"done", done}})
                           : fill_in(tr(language, "notice_done_failed"),
                                     {{"done", done}, {"failed", std::to_string(watch.failed)}})};
        }
        watch.done = watch.failed = 0;
    } else if (busy && failed_now && !in_front && !watch.failure_told) {
        watch.failure_told = true;
        notice = DesktopNotice{
            title, fill_in(tr(language, "notice_failed"), {{"title", item_title(*failed_now)}})};
    }
    watch.was_busy = busy;
    return notice;
}

bool queue_keeps_awake(const std::vector<QueueItem>& queue) {
    for (const QueueItem& item : queue)
        if (item.state == ItemState::Running) return true;
    return false;
}

std::optional<std::string> take_clipboard_link(ClipboardWatch& watch,
                                               const std::optional<std::string>& text) {
    const bool first = !watch.seen;
    const std::string now = text.value_or("");
    if (!first && *watch.seen == now) return std::nullopt;
    watch.seen = now;
    if (first) return std::nullopt;  // what was copied before korvane looked is not taken
    std::string_view link = trim(now);
    if (const auto inside = unquote_whole(link)) link = trim(*inside);
    if (!is_link(link) || link == watch.taken) return std::nullopt;
    watch.taken = std::string(link);
    return watch.taken;
}

void use_clipboard_link(App& app, std::string link) {
    app.edit_settings().url = std::move(link);
    if (app.settings().desktop.clipboard_download) app.queue_links();
}

}  // namespace korvane
