// history.json, as queue.json is kept: a journal of one JSON record a line, appended to as the
// history changes and written afresh (atomically) when it has outgrown what it describes, on a
// writer thread of its own. It never grows past what its reader takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/history.h"
#include "app/journal_file.h"
#include "localization/catalogue.h"

namespace korvane {

// history.json longer than this is not read; no write makes it longer.
inline constexpr std::uintmax_t kMaxHistoryFileSize = std::uintmax_t{32} << 20;
// Records nested deeper than this make their line unreadable, before anything recurses.
inline constexpr std::size_t kMaxHistoryDepth = 16;

// What a history.json's text holds: its records replayed in order, within the bound of
// kMaxHistoryEntries; a record that cannot be read is skipped and counted.
struct ParsedHistory {
    History history;
    std::uint64_t next_settings_index = 0;
    std::size_t skipped = 0;
    bool over_bound = false;  // it held more entries than the bound: the oldest were let go
};
ParsedHistory read_history_text(std::string_view text);

struct LoadedHistory {
    History history;
    std::size_t skipped = 0;                        // entries left out
    std::optional<std::filesystem::path> bad_file;  // a file too long to read, set aside there
    std::optional<std::string> keep_error;          // why it could not be moved there
    bool whole = true;  // the file says exactly what history holds: appends may follow it
    std::uint64_t next_settings_index = 0;  // above every settings index the file uses
};
// Never fails: no file, no history. A file over kMaxHistoryFileSize is set aside as
// history.json.bad; the entries of a file that cannot be read go, the others load.
LoadedHistory load_history(const std::filesystem::path& file);
// What the log says of a history.json that was not read whole, in language; empty when it was.
std::string rejected_history_text(Language language, const LoadedHistory& loaded);

// The App's end of history.json: it tells what changed, then commits.
class HistoryStore {
  public:
    HistoryStore();  // keeps nothing: there is no file to write
    // file: history.json; loaded: what it holds now (when whole, the writes append to it, else
    // the first write is a fresh file).
    HistoryStore(std::filesystem::path file, const LoadedHistory& loaded);
    HistoryStore(HistoryStore&&) noexcept;
    HistoryStore& operator=(HistoryStore&&) noexcept;
    ~HistoryStore();  // writes what was committed, then stops the writer

    void added(const HistoryEntry& entry);
    void removed(HistoryId id);
    void cleared();
    // Hands what changed since the last commit to the writer as one write: the records
    // appended, or a fresh file of history when the journal has outgrown it or the file would
    // pass kMaxHistoryFileSize. Nothing waits for the disk.
    void commit(const History& history);
    void wait() const;  // until the writer has written everything committed

    std::optional<std::string> error() const;  // of the last write; none after a success
    JournalWrites writes() const;
    // Entries the last fresh file had no room for within kMaxHistoryFileSize: the oldest.
    std::size_t left_out() const { return left_out_; }

  private:
    // The index of entry's settings: one record for settings that say the same, written to out
    // when new.
    std::uint64_t settings_index(const std::shared_ptr<const Settings>& settings, std::string& out);
    std::string fresh_file(const History& history);

    std::unique_ptr<JournalWriter> writer_;
    struct Record {
        std::size_t size = 0;        // of its line in the file
        std::string line;            // with its line feed; empty for one loaded, until built
        std::uint64_t settings = 0;  // the settings index line names
    };
    std::map<HistoryId, Record> records_;  // the entries the file holds
    // Settings by address (held, so that an address is not reused), and by what they say.
    struct SettingsEntry {
        std::shared_ptr<const Settings> settings;
        const std::string* values = nullptr;  // its key in by_values_
    };
    std::map<const Settings*, SettingsEntry> by_address_;
    // A settings record after its index. Indices stay as given, so that a line written once
    // serves every fresh file after.
    std::map<std::string, std::uint64_t> by_values_;
    std::uint64_t next_settings_index_ = 0;
    std::string pending_;  // records not yet committed
    JournalLength length_;
    bool fresh_wanted_ = true;  // the next write is a fresh file
    bool file_made_ = false;    // history.json is there, or will be once written
    std::size_t left_out_ = 0;
};

// The history with its file, as the App owns it.
struct KeptHistory {
    History history;
    HistoryStore store;
    std::optional<std::string> save_error;  // the failure last logged

    // Reads file (history.json) and keeps writing it; what could not be read is said in the
    // returned text for the log (empty when all was read).
    std::string open(const std::filesystem::path& file, Language language);
    // Each returns a text for the log, in language, when a write has newly failed; else empty.
    std::string record(const QueueItem& item, Language language);  // a finished one: its entry
    std::string remove(HistoryId id, Language language = Language::English);
    std::string clear(Language language = Language::English);
    std::string commit(Language language = Language::English);
};

}  // namespace korvane
