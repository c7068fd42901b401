// All logs together within one bound: an ended item keeps the tail of its log, and past the
// bound the logs of the items that ended first give up what they hold, then the largest running
// one its oldest lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "app/queue.h"

namespace korvane {

// What every log of the program holds together, at most (past it by one frame's lines at most):
// room for four running logs at their bound (64 MiB, 68 MiB of memory) and the window's own,
// the ended ones sharing what is left.
inline constexpr std::size_t kAllLogsBytes = std::size_t{320} << 20;
// What an ended item's log keeps: its newest lines.
inline constexpr std::size_t kEndedLogBytes = std::size_t{1} << 20;

// The logs of ended items, oldest ended first.
struct EndedLogs {
    struct Entry {
        ItemId id = 0;
        std::uint64_t started = 0;  // the run it ended: a retried item's new log is not this one
        std::size_t bytes = 0;
    };
    std::deque<Entry> order;
    std::size_t bytes = 0;  // what they held when they ended, together
};

// The item has ended: its log keeps its newest lines within kEndedLogBytes, its memory released,
// and counts among the ended logs.
void log_ended(QueueItem& item, EndedLogs& ended, Language language);

// Keeps every log within bound: the ended ones, those of running (which still grow) and others
// bytes more (the App's own log). Past it, the logs of the items that ended first are emptied
// but for the note of how many lines went; then the largest running log drops its oldest lines.
void keep_logs_within(std::vector<QueueItem>& queue, EndedLogs& ended,
                      std::span<QueueItem* const> running, std::size_t others, Language language,
                      std::size_t bound = kAllLogsBytes);

}  // namespace korvane
