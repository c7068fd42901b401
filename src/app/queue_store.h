// queue.json as a journal: one JSON record a line. A change appends the records of what
// changed; the file is written afresh (atomically) when the journal has outgrown what it
// describes, so running through a queue of N items writes O(N) bytes in all. Every write happens
// on a thread of its own: no frame waits for the disk.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/journal_file.h"
#include "app/queue.h"

namespace korvane {

// queue.json longer than this is not read; no write makes it longer.
inline constexpr std::uintmax_t kMaxQueueFileSize = std::uintmax_t{32} << 20;
// The longest texts queue.json keeps of an item; its log keeps them whole. A link longer than
// kMaxStoredUrl (more than a Windows command line holds) is not kept at all.
inline constexpr std::size_t kMaxStoredUrl = std::size_t{32} << 10;
inline constexpr std::size_t kMaxStoredText = std::size_t{4} << 10;  // a title, a reason
// Records nested deeper than this make their line unreadable, before anything recurses.
inline constexpr std::size_t kMaxQueueDepth = 16;

// The unfinished items (waiting, running, failed, cancelled) as a fresh queue.json holds them:
// each settings entry its items use, then each item, one record a line. A running one is
// written as waiting, since it starts again from its .part file.
std::string serialize_queue(const std::vector<QueueItem>& items);

// What a queue.json's text holds: its records replayed in order, a record that cannot be read
// skipped (a last line cut short by a kill is no record and is not counted).
struct ParsedQueue {
    std::vector<QueueItem> items;
    std::size_t skipped = 0;  // lines, or entries of a file of the earlier one-document form
};
ParsedQueue read_queue_text(std::string_view text);
// The items of a text that reads whole; nullopt when anything in it was skipped.
std::optional<std::vector<QueueItem>> parse_queue(std::string_view text);

// The items read, and where a file with something unreadable in it was kept.
struct LoadedQueue {
    std::vector<QueueItem> items;
    std::size_t skipped = 0;                        // entries left out
    std::optional<std::filesystem::path> bad_file;  // queue.json.bad
    std::optional<std::string> keep_error;          // why it could not be moved there
};
// Never fails: no file, no items. A file over kMaxQueueFileSize, or with an entry that cannot be
// read, is moved to queue.json.bad (never over an older one); the entries that read still load.
LoadedQueue load_queue(const std::filesystem::path& file);
// What the log says about a queue.json that could not be read whole, in language.
std::string rejected_queue_text(Language language, const LoadedQueue& loaded);
// Replaces queue.json atomically with a fresh file of the items.
std::expected<void, std::string> save_queue(const std::vector<QueueItem>& items,
                                            const std::filesystem::path& file);

using QueueWrites = JournalWrites;

// The App's end of queue.json: it tells what changed, then commits once per action or frame.
class QueueStore {
  public:
    QueueStore();  // keeps nothing: there is no file to write
    // file: queue.json. Its first write is a fresh file, unless it is there and empty.
    explicit QueueStore(std::filesystem::path file);
    QueueStore(QueueStore&&) noexcept;
    QueueStore& operator=(QueueStore&&) noexcept;
    ~QueueStore();  // writes what was committed, then stops the writer

    // The item was added or changed what queue.json keeps of it (its state, its report); a
    // finished item leaves the file. Written at the next commit.
    void update(const QueueItem& item);
    void erase(ItemId id);
    // Hands what changed since the last commit to the writer as one write: the records
    // appended, or a fresh file when the journal has outgrown what it describes or the file would
    // pass kMaxQueueFileSize. queue: the App's, in its order. Nothing waits for the disk.
    void commit(const std::vector<QueueItem>& queue);
    // Waits until the writer has written everything committed (the program's end, tests).
    void wait() const;

    // The failure of the last write; none after a success.
    std::optional<std::string> error() const;
    QueueWrites writes() const;
    // Items the last fresh file had no room for within kMaxQueueFileSize.
    std::size_t left_out() const { return left_out_; }

  private:
    struct Record {
        std::string line;  // with its line feed
        const Settings* settings = nullptr;
    };
    struct SettingsEntry {
        std::shared_ptr<const Settings> settings;  // held, so that its address is not reused
        std::uint64_t index = 0;
        std::string line;  // its record, with its line feed
    };
    std::uint64_t settings_index(const std::shared_ptr<const Settings>& settings, std::string& out);
    std::string fresh_file(const std::vector<QueueItem>& queue);

    std::unique_ptr<JournalWriter> writer_;
    std::map<ItemId, Record> records_;  // what the file says of each item it holds
    std::map<const Settings*, SettingsEntry> settings_;
    std::uint64_t next_settings_index_ = 0;
    std::string pending_;  // records not yet committed
    JournalLength length_;
    bool fresh_wanted_ = true;  // the next write is a fresh file
    bool file_made_ = false;    // queue.json is there, or will be once written
    std::size_t left_out_ = 0;
};

}  // namespace korvane
