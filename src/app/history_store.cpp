/*
 * Keeps the history in a journal of JSON lines: settings records, the entries that point to them
 * by index, and removals. Loading replays the lines in order into a History. While running, each
 * change first goes to the History and then to HistoryStore, which gathers lines in pending_ until
 * commit hands them to the writer, either as an append or as a whole fresh file built from the
 * History. KeptHistory ties the two together and returns the words to log. A settings record must
 * stand before the first entry that uses it, both in appends and in a fresh file.
 */
#include "app/history_store.h"

#include <algorithm>
#include <system_error>

#include "app/queue_store.h"
#include "app/settings.h"
#include "common/paths.h"
#include "common/text.h"

namespace korvane {

namespace {

using json = nlohmann::json;

// Must match the start of what settings_line writes for index 0, since its length alone decides
// where the values begin.
constexpr std::string_view kSettingsPrefix = "{\"settings\":0";

// A settings record's text after its index: what two settings that say the same share.
std::string settings_values_text(const Settings& settings) {
    return settings_line(0, settings).substr(kSettingsPrefix.size());
}

// Nothing is added after values, so they must carry the rest of the line, its end included.
std::string settings_record(std::uint64_t index, std::string_view values) {
    std::string line = "{\"settings\":" + std::to_string(index);
    line += values;
    return line;
}

// A link too long is left out whole, since one cut short would lead elsewhere; an empty one would
// be refused on reading.
bool is_kept(const HistoryEntry& entry) {
    return !entry.url.empty() && entry.url.size() <= kMaxStoredUrl;
}

std::string entry_line(const HistoryEntry& entry, std::uint64_t settings) {
    std::string line = "{\"entry\":" + std::to_string(entry.id);
    append_member(line, "url", entry.url, kMaxStoredUrl);
    append_number(line, "settings", settings);
    // A time before 1970 is written as 0, because the reader takes unsigned numbers only.
    append_number(line, "when", static_cast<std::uint64_t>(std::max<std::int64_t>(0, entry.when)));
    if (entry.size > 0) append_number(line, "size", entry.size);
    if (!entry.title.empty()) append_member(line, "title", entry.title, kMaxStoredText);
    // A path cut short would name another file: one too long is not kept.
    if (!entry.file.empty() && entry.file.size() <= kMaxStoredText)
        append_member(line, "file", entry.file, kMaxStoredText);
    line += "}\n";
    return line;
}

using SettingsByIndex = std::map<std::uint64_t, std::shared_ptr<const Settings>>;

std::optional<HistoryEntry> entry_from_json(const json& record, const SettingsByIndex& settings) {
    HistoryEntry entry;
    const auto id = read_number(record, "entry");
    if (!id || *id == 0 || !read_text(record, "url", entry.url) || entry.url.empty() ||
        !read_text(record, "title", entry.title) || !read_text(record, "file", entry.file))
        return std::nullopt;
    entry.id = *id;
    // A missing time or size is allowed and reads as 0; one that is there but is not an unsigned
    // number rejects the whole record.
    for (const char* name : {"when", "size"}) {
        const auto it = record.find(name);
        if (it == record.end()) continue;
        if (!it->is_number_unsigned()) return std::nullopt;
    }
    // Capped before the cast, so that a huge number can't turn into a negative time.
    entry.when = static_cast<std::int64_t>(
        std::min<std::uint64_t>(read_number(record, "when").value_or(0), INT64_MAX));
    entry.size = read_number(record, "size").value_or(0);
    const auto index = read_number(record, "settings");
    // Only settings records already read are known here: an entry that stands before its settings
    // is rejected and counts as skipped.
    const auto found = index ? settings.find(*index) : settings.end();
    if (found == settings.end()) return std::nullopt;
    entry.settings = found->second;
    return entry;
}

}  // namespace

// Replays the journal: a later line for the same id replaces the earlier one. The map also sorts
// the entries by id, which restore relies on.
ParsedHistory read_history_text(std::string_view text) {
    ParsedHistory parsed;
    SettingsByIndex settings;
    std::map<HistoryId, HistoryEntry> entries;
    parsed.skipped = read_journal_lines(text, kMaxHistoryDepth, [&](const json& record) {
        // An entry line has a settings member too, its index, so a settings record is told by
        // having values and no entry.
        if (const auto index = read_number(record, "settings");
            index && record.contains("values") && !record.contains("entry")) {
            auto values = settings_of_values(record.at("values"));
            if (!values) return false;
            settings.insert_or_assign(*index, std::move(values));
            // One above the highest index seen: records 0 and 4 give 5, so a new record never
            // takes over an index that older entries use.
            parsed.next_settings_index = std::max(parsed.next_settings_index, *index + 1);
            return true;
        }
        if (record.contains("entry")) {
            auto entry = entry_from_json(record, settings);
            if (!entry) return false;
            entries.insert_or_assign(entry->id, std::move(*entry));
            return true;
        }
        if (const auto gone = read_number(record, "remove")) {
            entries.erase(*gone);
            return true;
        }
        if (const auto clear = record.find("clear"); clear != record.end() && *clear == true) {
            // The settings stay known, so entries after this line may still point to records
            // before it.
            entries.clear();
            return true;
        }
        return false;
    });
    // Taken before restore, which drops the oldest beyond the bound and would hide that the file
    // held more.
    parsed.over_bound = entries.size() > kMaxHistoryEntries;
    for (auto& [id, entry] : entries)
        parsed.history.restore(std::move(entry));
    return parsed;
}

LoadedHistory load_history(const std::filesystem::path& file) {
    LoadedHistory loaded;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return loaded;
    if (const auto bytes = read_file_capped(file, kMaxHistoryFileSize)) {
        ParsedHistory parsed = read_history_text(*bytes);
        loaded.history = std::move(parsed.history);
        loaded.skipped = parsed.skipped;
        loaded.next_settings_index = parsed.next_settings_index;
        // Anything skipped or over the bound means the file and the history differ, which makes
        // the store write a fresh file instead of appending.
        loaded.whole = parsed.skipped == 0 && !parsed.over_bound;
        return loaded;
    }
    // Too long to read, or unreadable: kept beside it, and a new history begins.
    SetAside aside = set_aside(file);
    loaded.bad_file = std::move(aside.bad_file);
    loaded.keep_error = std::move(aside.error);
    loaded.whole = false;
    return loaded;
}

std::string rejected_history_text(Language language, const LoadedHistory& loaded) {
    if (loaded.bad_file) {
        const std::string bad_file = path_to_utf8(*loaded.bad_file);
        if (!loaded.keep_error)
            return fill_in(tr(language, "history_set_aside"), {{"file", bad_file}});
        return fill_in(tr(language, "history_not_set_aside"),
                       {{"file", bad_file}, {"error", *loaded.keep_error}});
    }
    if (loaded.skipped == 0) return {};
    return fill_in(tr(language, "history_entries_left_out"),
                   {{"count", std::to_string(loaded.skipped)}});
}

HistoryStore::HistoryStore() = default;
HistoryStore::HistoryStore(HistoryStore&&) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&&) noexcept = default;

HistoryStore::HistoryStore(std::filesystem::path file, const LoadedHistory& loaded) {
    std::error_code unknown;
    file_made_ = std::filesystem::exists(file, unknown);
    const auto size = file_made_ ? std::filesystem::file_size(file, unknown) : 0;
    // Appending is right only after a file that was read in full and whose size is known.
    fresh_wanted_ = !file_made_ || !loaded.whole || unknown;
    if (!fresh_wanted_) {
        // Appends follow what the file says: new settings records take indices above its own,
        // and a settings record is written again before the first entry of this run that uses it.
        next_settings_index_ = loaded.next_settings_index;
        for (const HistoryEntry& entry : loaded.history.entries()) {
            // Measured with index 0, so the size is close rather than exact: an index of 12 makes
            // the real line one byte longer.
            const std::size_t line = entry_line(entry, 0).size();
            // The empty line marks an entry that was loaded; fresh_file builds its text when it
            // needs it.
            records_.emplace(entry.id, Record{line, {}, 0});
            length_.live += line;
        }
        length_.file = size;
        // The bytes beyond the live lines: a file of 900 with 700 live gives 200. The test keeps
        // the unsigned difference from wrapping.
        length_.journal = size > length_.live ? size - length_.live : 0;
    }
    writer_ = std::make_unique<JournalWriter>(std::move(file), fresh_wanted_ ? 0 : size);
}

HistoryStore::~HistoryStore() {
    // Only an append can be finished here: a fresh file needs the History, which the store doesn't
    // hold. A store that was moved from has no writer.
    if (writer_ && file_made_ && !pending_.empty() && !fresh_wanted_)
        writer_->hand_over(false, std::move(pending_));
}

// Looks the settings up by address first, which saves writing them out as text, then by their
// values. If new settings get index 3, an equal copy at another address also gets 3 and adds
// nothing to out.
std::uint64_t HistoryStore::settings_index(const std::shared_ptr<const Settings>& settings,
                                           std::string& out) {
    const auto [at, added] = by_address_.try_emplace(settings.get());
    if (!added) return by_values_.at(*at->second.values);
    const auto [known, is_new] =
        by_values_.try_emplace(settings_values_text(*settings), next_settings_index_);
    // Holding the shared pointer keeps the address from being reused by other settings while it is
    // a key here.
    at->second = {settings, &known->first};
    if (is_new) {
        ++next_settings_index_;
        const std::string line = settings_record(known->second, known->first);
        length_.live += line.size();
        out += line;
    }
    return known->second;
}

void HistoryStore::added(const HistoryEntry& entry) {
    if (!writer_ || !is_kept(entry)) return;
    // Puts a new settings record into pending_ ahead of the entry's own line, the order the reader
    // needs.
    const std::uint64_t settings = settings_index(entry.settings, pending_);
    std::string line = entry_line(entry, settings);
    length_.live += line.size();
    pending_ += line;
    // Braces evaluate from left to right, so the size is read before the line is moved away.
    records_[entry.id] = Record{line.size(), std::move(line), settings};
}

void HistoryStore::removed(HistoryId id) {
    if (!writer_) return;
    const auto it = records_.find(id);
    // Entries that were not kept have no record, so no removal is written for them.
    if (it == records_.end()) return;
    length_.live -= std::min<std::uint64_t>(length_.live, it->second.size);
    records_.erase(it);
    pending_ += "{\"remove\":" + std::to_string(id) + "}\n";
}

void HistoryStore::cleared() {
    if (!writer_) return;
    // An empty history is an empty file: written afresh, whatever the journal held.
    records_.clear();
    by_address_.clear();
    by_values_.clear();
    pending_.clear();
    fresh_wanted_ = true;
}

std::string HistoryStore::fresh_file(const History& history) {
    // The newest entries that fit within what the reader takes, each line as it was appended;
    // then the settings records they use, first, and what no entry uses any more let go.
    std::map<HistoryId, Record> records;
    std::map<std::uint64_t, const std::string*> used;  // settings index: its values
    std::map<const Settings*, SettingsEntry> addresses;
    std::map<std::string, std::uint64_t> values;
    std::vector<const std::string*> lines;  // newest first
    std::uint64_t bytes = 0;
    left_out_ = 0;
    const auto& entries = history.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!is_kept(*it)) continue;
        auto known = records_.find(it->id);
        // Moved out, not copied: records_ is replaced as a whole below.
        Record record = known != records_.end() ? std::move(known->second) : Record{};
        if (record.line.empty()) {  // loaded, or told of only now: its line in this run's terms
            // The settings record is dropped here, as all those in use are written at the top of
            // the file.
            std::string unused;
            record.settings = settings_index(it->settings, unused);
            record.line = entry_line(*it, record.settings);
            record.size = record.line.size();
        }
        const auto moved = addresses.find(it->settings.get());
        const std::string* text = moved != addresses.end()
                                      ? moved->second.values
                                      : by_address_.at(it->settings.get()).values;
        const bool new_settings = !used.contains(record.settings);
        // Settings are paid for once, by the newest entry that uses them: with a line of 300 and
        // settings of 500, that entry costs 800 and the next one 300.
        const std::uint64_t more =
            record.size + (new_settings ? settings_record(record.settings, *text).size() : 0);
        if (bytes + more > kMaxHistoryFileSize) {
            // Counts this entry and all older ones: if the newest 7 of 10 fit, 3 are left out.
            left_out_ = static_cast<std::size_t>(entries.rend() - it);
            break;
        }
        bytes += more;
        if (new_settings) used.emplace(record.settings, text);
        if (moved == addresses.end()) {
            // Map nodes are moved, not rebuilt, so the pointers to the values' text in used and in
            // the address entries stay valid. Two addresses may share one text, which is moved
            // only the first time.
            auto node = by_address_.extract(it->settings.get());
            if (!values.contains(*text)) values.insert(by_values_.extract(*text));  // kept where
            addresses.insert(std::move(node));                                      // it was
        }
        const auto placed = records.emplace(it->id, std::move(record)).first;
        lines.push_back(&placed->second.line);
    }
    records_ = std::move(records);
    by_address_ = std::move(addresses);
    by_values_ = std::move(values);
    std::string text;
    text.reserve(bytes);
    // Settings go first, by rising index; the lines were gathered newest first and are turned
    // round to stand oldest first.
    for (const auto& [index, settings] : used)
        text += settings_record(index, *settings);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        text += **it;
    return text;
}

void HistoryStore::commit(const History& history) {
    if (!writer_) return;
    if (writer_->take_fresh_needed()) fresh_wanted_ = true;
    if (pending_.empty() && !fresh_wanted_) return;
    // Nothing to keep and nothing kept before: no file is made beside the program.
    if (!file_made_ && history.size() == 0) {
        pending_.clear();
        fresh_wanted_ = false;
        return;
    }
    // Set from the first write on, so that a history emptied later is still written out as empty.
    file_made_ = true;
    hand_over_pending(*writer_, length_, pending_, fresh_wanted_, kMaxHistoryFileSize,
                      [&] { return fresh_file(history); });
}

void HistoryStore::wait() const {
    if (writer_) writer_->wait();
}

std::optional<std::string> HistoryStore::error() const {
    return writer_ ? writer_->error() : std::nullopt;
}

JournalWrites HistoryStore::writes() const {
    return writer_ ? writer_->writes() : JournalWrites{};
}

std::string KeptHistory::open(const std::filesystem::path& file, Language language) {
    LoadedHistory loaded = load_history(file);
    std::string said = rejected_history_text(language, loaded);
    // A file that could not be moved aside is never written over.
    if (!loaded.keep_error) store = HistoryStore(file, loaded);
    history = std::move(loaded.history);
    return said;
}

std::string KeptHistory::record(const QueueItem& item, Language language) {
    std::vector<HistoryId> dropped;
    // The reference add returns is used at once, before anything else can change the deque.
    store.added(history.add(history_entry_of(item), &dropped));
    for (const HistoryId id : dropped)
        store.removed(id);
    return commit(language);
}

std::string KeptHistory::remove(HistoryId id, Language language) {
    // An unknown id writes nothing, but the commit still runs and may bring news of an earlier
    // failure.
    if (history.remove(id)) store.removed(id);
    return commit(language);
}

std::string KeptHistory::clear(Language language) {
    history.clear();
    store.cleared();
    return commit(language);
}

std::string KeptHistory::commit(Language language) {
    store.commit(history);
    // The writer's news arrives a commit late: a failure is logged once, when it is first seen.
    auto error = store.error();
    std::string said;
    if (error && error != save_error)
        said = failure_text(language, {FailureCode::HistoryNotSaved, {}, *error});
    // Stored even when empty, so that the same failure is told again if it returns after a good
    // write.
    save_error = std::move(error);
    return said;
}

}  // namespace korvane
