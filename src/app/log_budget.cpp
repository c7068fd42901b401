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
    const LogTally before = item.log_tally;
    drop_oldest_lines(item.log, item.log_tally, kAnyLines, keep_bytes, language);
    follow_drop(item.log_kinds, before, item.log_tally);
    item.log.shrink_to_fit();
    item.log_kinds.shrink_to_fit();
}

// Nothing but the note of how many lines went.
void empty_log(QueueItem& item, Language language) {
    if (item.log.empty()) return;
    LogTally& tally = item.log_tally;
    tally.dropped += tally.lines - (tally.dropped > 0 ? 1 : 0);
    tally.lines = 1;
    std::string note =
        fill_in(tr(language, "log_lines_dropped"), {{"count", std::to_string(tally.dropped)}});
    item.log.swap(note);  // the old text's memory goes with note
    std::vector<LineKind>{LineKind::Plain}.swap(item.log_kinds);
}

}  // namespace

void log_ended(QueueItem& item, EndedLogs& ended, Language language) {
    if (item.log.size() > kEndedLogBytes || item.log.capacity() > 2 * kEndedLogBytes)
        keep_newest(item, kEndedLogBytes, language);
    ended.order.push_back({item.id, item.started, item.log.capacity()});
    ended.bytes += item.log.capacity();
}

void keep_logs_within(std::vector<QueueItem>& queue, EndedLogs& ended,
                      std::span<QueueItem* const> running, std::size_t others, Language language,
                      std::size_t bound) {
    std::size_t total = ended.bytes + others;
    for (const QueueItem* item : running)
        total += item->log.capacity();
    while (total > bound && !ended.order.empty()) {
        const EndedLogs::Entry oldest = ended.order.front();
        ended.order.pop_front();
        ended.bytes -= oldest.bytes;
        total -= oldest.bytes;
        const auto it = std::ranges::find(queue, oldest.id, &QueueItem::id);
        if (it != queue.end() && it->started == oldest.started && it->ended())
            empty_log(*it, language);
    }
    while (total > bound && !running.empty()) {
        QueueItem* largest = *std::ranges::max_element(
            running, {}, [](const QueueItem* item) { return item->log.capacity(); });
        const std::size_t before = largest->log.capacity();
        keep_newest(*largest, largest->log.size() / 4 * 3, language);
        if (largest->log.capacity() >= before) break;  // one line: nothing more to drop
        total -= before - largest->log.capacity();
    }
}

}  // namespace korvane
