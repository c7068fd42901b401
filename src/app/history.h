// The history: every finished download, newest last, within the newest kMaxHistoryEntries; what
// the History view lists and searches, and history.json keeps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct Settings;
struct QueueItem;

inline constexpr std::size_t kMaxHistoryEntries = 10'000;

using HistoryId = std::uint64_t;

struct HistoryEntry {
    HistoryId id = 0;  // the history's own, in the order added; never reused while it runs
    std::string url;
    std::string title;       // yt-dlp's name for it; empty when it gave none
    std::string file;        // the file's full path, as the item's folder and yt-dlp named it
    std::uint64_t size = 0;  // bytes when it ended; 0 when unknown
    std::int64_t when = 0;   // when it ended: seconds since 1970 (UTC)
    std::shared_ptr<const Settings> settings;  // it was made with; never null

    bool operator==(const HistoryEntry& other) const;
};

// The entry a finished item makes: its file looked up for its size, now as its time.
HistoryEntry history_entry_of(const QueueItem& item);

// The entries, oldest first. Every change counts in version, so that a search over them knows
// when to start again.
class History {
  public:
    // Adds entry as the newest under an id of the history's own (entry.id is replaced), then lets
    // the oldest go past kMaxHistoryEntries: their ids go to dropped.
    const HistoryEntry& add(HistoryEntry entry, std::vector<HistoryId>* dropped = nullptr);
    // Puts back an entry read from history.json under its own id, which must be higher than
    // any held; the bound holds as in add.
    void restore(HistoryEntry entry, std::vector<HistoryId>* dropped = nullptr);
    bool remove(HistoryId id);
    void clear();
    const HistoryEntry* find(HistoryId id) const;

    const std::deque<HistoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    std::uint64_t version() const { return version_; }

  private:
    std::deque<HistoryEntry> entries_;  // ids rising
    HistoryId next_id_ = 1;
    std::uint64_t version_ = 0;
};

// Whether entry's title or link holds needle, ASCII letters matched in either case; an empty
// needle matches every entry.
bool history_matches(const HistoryEntry& entry, std::string_view needle);

// A search that runs a share of the entries at a time, so that no frame waits for all of them.
struct HistorySearch {
    std::string needle;
    std::vector<HistoryId> found;  // newest first
    std::uint64_t version = 0;     // of the history searched
    std::size_t next = 0;          // entries looked at so far, counted from the newest
    bool started = false;

    // Starts again when needle or the history changed; then looks at up to budget more entries.
    // Whether the search has looked at every entry.
    bool step(const History& history, std::string_view wanted, std::size_t budget);
    bool done(const History& history) const {
        return started && version == history.version() && next >= history.size();
    }
};

}  // namespace korvane
