/*
 * Averages the running items' fractions into thousandths for the taskbar button; waiting and ended
 * items count for nothing. If every running item is indeterminate the state says so without a
 * figure, and with none running the default value is returned. taskbar_update_due drops an equal
 * value and holds back figures, not state changes, until the interval has passed.
 */
#include "app/queue_progress.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// 0..1 of one running item: of a list, the items before this one and this one's part.
double item_fraction(const QueueItem& item) {
    const double progress = std::clamp(static_cast<double>(item.activity.progress), 0.0, 1.0);
    const ListProgress& list = item.report.list;
    if (list.count == 0 || list.item == 0) return progress;
    // Item 3 of 20, half done, gives (2 + 0.5) / 20 = 0.125. An item number past the count stops
    // at 1.
    const double done = std::min(list.item - 1, list.count);
    return std::min(1.0, (done + progress) / list.count);
}

}  // namespace

TaskbarProgress queue_progress(const std::vector<QueueItem>& queue) {
    double sum = 0;
    int running = 0;
    bool all_indeterminate = true;
    for (const QueueItem& item : queue) {
        if (item.state != ItemState::Running) continue;
        ++running;
        sum += item_fraction(item);
        all_indeterminate = all_indeterminate && item_is_indeterminate(item);
    }
    if (running == 0) return {};
    if (all_indeterminate) return {TaskbarState::Indeterminate, 0};
    const auto permille = static_cast<std::uint16_t>(std::lround(sum / running * 1000));
    return {TaskbarState::Normal, std::min<std::uint16_t>(permille, 1000)};
}

bool taskbar_update_due(const TaskbarProgress& shown, const TaskbarProgress& next,
                        std::chrono::steady_clock::duration since) {
    if (next == shown) return false;
    return next.state != shown.state || since >= kTaskbarInterval;
}

}  // namespace korvane
