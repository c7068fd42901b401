/*
 * Keeps the finished downloads in rising id order and searches them a share at a time. A queue
 * item becomes an entry, add numbers it and passes it on to restore, which holds the bound and
 * counts the version for both. Lookups by id are binary searches over that order. A search
 * remembers the version it ran over and begins again when that has moved on.
 */
#include "app/history.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/queue.h"
#include "app/settings.h"
#include "common/paths.h"

namespace korvane {

bool HistoryEntry::operator==(const HistoryEntry& other) const {
    // The same pointer settles it first, null on both sides included; only two different, non-null
    // pointers have their settings compared by value.
    const bool same_settings =
        settings == other.settings || (settings && other.settings && *settings == *other.settings);
    return id == other.id && url == other.url && title == other.title && file == other.file &&
           size == other.size && when == other.when && same_settings;
}

HistoryEntry history_entry_of(const QueueItem& item) {
    HistoryEntry entry;
    entry.url = item.url;
    entry.title = item.title;
    const std::filesystem::path file = item_file_path(item);
    if (!file.empty()) {
        // The error_code overloads keep a missing file from throwing: the path falls back to the
        // one the item gave, and the size stays 0.
        std::error_code unknown;
        entry.file = path_to_utf8(std::filesystem::absolute(file, unknown));
        if (unknown) entry.file = path_to_utf8(file);
        const auto size = std::filesystem::file_size(file, unknown);
        if (!unknown) entry.size = size;
    }
    entry.when = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    entry.settings = item.settings;
    return entry;
}

const HistoryEntry& History::add(HistoryEntry entry, std::vector<HistoryId>* dropped) {
    entry.id = next_id_;
    restore(std::move(entry), dropped);
    return entries_.back();
}

void History::restore(HistoryEntry entry, std::vector<HistoryId>* dropped) {
    // Ids put back as 3 and 7 leave next_id_ at 8, so the next one added is still the highest.
    next_id_ = std::max(next_id_, entry.id + 1);
    entries_.push_back(std::move(entry));
    while (entries_.size() > kMaxHistoryEntries) {
        if (dropped) dropped->push_back(entries_.front().id);
        entries_.pop_front();
    }
    ++version_;
}

bool History::remove(HistoryId id) {
    // Needs the ids rising. lower_bound stops at the first id not below the one asked for, so a
    // gap must be told from a hit.
    const auto it = std::ranges::lower_bound(entries_, id, {}, &HistoryEntry::id);
    if (it == entries_.end() || it->id != id) return false;
    entries_.erase(it);
    ++version_;
    return true;
}

void History::clear() {
    entries_.clear();
    ++version_;
}

const HistoryEntry* History::find(HistoryId id) const {
    const auto it = std::ranges::lower_bound(entries_, id, {}, &HistoryEntry::id);
    return it != entries_.end() && it->id == id ? &*it : nullptr;
}

namespace {

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holds(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return fold(a) == fold(b); });
    return found != text.end();
}

}  // namespace

bool history_matches(const HistoryEntry& entry, std::string_view needle) {
    return needle.empty() || holds(entry.title, needle) || holds(entry.url, needle);
}

bool HistorySearch::step(const History& history, std::string_view wanted, std::size_t budget) {
    if (!started || wanted != needle || version != history.version()) {
        needle = wanted;
        found.clear();
        version = history.version();
        next = 0;
        started = true;
    }
    const auto& entries = history.entries();
    const std::size_t end = std::min(entries.size(), next + budget);
    for (; next < end; ++next) {
        // With 5 entries, next 0 looks at index 4 and next 4 at index 0.
        const HistoryEntry& entry = entries[entries.size() - 1 - next];
        if (history_matches(entry, needle)) found.push_back(entry.id);
    }
    return next >= entries.size();
}

}  // namespace korvane
