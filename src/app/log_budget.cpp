/*
 * Bounds the memory that the queue items' logs take, counted by capacity and not by length. An
 * item's log is trimmed and entered in EndedLogs by log_ended when it ends; keep_logs_within then
 * empties ended logs, oldest first, and cuts running ones only if that is not enough.
 */
#include "app/log_budget.h"

#include <algorithm>
#include <limits>

#include "app/log_kinds.h"
#include "common/text.h"

namespace korvane {

namespace {

constexpr std::size_t kAnyLines = std::numeric_limits<std::size_t>::max();

// Drops the oldest lines down to keep_bytes, releasing the memory they held.
void keep_newest(QueueItem& item, std::size_t keep_bytes, Language language) {
    // Copied because the drop changes the tally, and follow_drop needs both states to take the
    // same lines out of kinds.
    const LogTally before = item.activity.log.tally;
    drop_oldest_lines(item.activity.log.text, item.activity.log.tally, kAnyLines, keep_bytes,
                      language);
    follow_drop(item.activity.log.kinds, before, item.activity.log.tally);
    item.activity.log.text.shrink_to_fit();
    item.activity.log.kinds.shrink_to_fit();
}

// Nothing but the note of how many lines went.
void empty_log(QueueItem& item, Language language) {
    if (item.activity.log.text.empty()) return;
    LogTally& tally = item.activity.log.tally;
    // After an earlier drop one of the lines is the note itself: 40 dropped and 11 lines give 50,
    // not 51.
    tally.dropped += tally.lines - (tally.dropped > 0 ? 1 : 0);
    tally.lines = 1;
    std::string note =
        fill_in(tr(language, "log_lines_dropped"), {{"count", std::to_string(tally.dropped)}});
    item.activity.log.text.swap(note);  // the old text's memory goes with note
    std::vector<LineKind>{LineKind::Plain}.swap(item.activity.log.kinds);
}

}  // namespace

void log_ended(QueueItem& item, EndedLogs& ended, Language language) {
    if (item.activity.log.text.size() > kEndedLogBytes ||
        item.activity.log.text.capacity() > 2 * kEndedLogBytes)
        keep_newest(item, kEndedLogBytes, language);
    // The capacity noted here is what is subtracted later, so ended.bytes stays the sum of its
    // entries.
    ended.order.push_back({item.id, item.started, item.activity.log.text.capacity()});
    ended.bytes += item.activity.log.text.capacity();
}

void keep_logs_within(std::vector<QueueItem>& queue, EndedLogs& ended,
                      std::span<QueueItem* const> running, std::size_t others, Language language,
                      std::size_t bound) {
    std::size_t total = ended.bytes + others;
    for (const QueueItem* item : running)
        total += item->activity.log.text.capacity();
    while (total > bound && !ended.order.empty()) {
        const EndedLogs::Entry oldest = ended.order.front();
        ended.order.pop_front();
        ended.bytes -= oldest.bytes;
        total -= oldest.bytes;
        const auto it = std::ranges::find(queue, oldest.id, &QueueItem::id);
        // An item started again since this entry was made has a different start time, and its
        // newer log is left alone.
        if (it != queue.end() && it->started == oldest.started && it->ended())
            empty_log(*it, language);
    }
    while (total > bound && !running.empty()) {
        QueueItem* largest = *std::ranges::max_element(
            running, {}, [](const QueueItem* item) { return item->activity.log.text.capacity(); });
        const std::size_t before = largest->activity.log.text.capacity();
        // Cuts a quarter at a time, so 400 bytes become at most about 300, and the next round
        // picks the largest log anew.
        keep_newest(*largest, largest->activity.log.text.size() / 4 * 3, language);
        if (largest->activity.log.text.capacity() >= before)
            break;  // one line: nothing more to drop
        total -= before - largest->activity.log.text.capacity();
    }
}

}  // namespace korvane
