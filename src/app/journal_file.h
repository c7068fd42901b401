// The pieces queue.json and history.json share: a file of one JSON record a line, appended to
// as things change and written afresh (atomically) when it has outgrown what it describes, by a
// writer on a thread of its own; records read with their nesting bounded.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace korvane {

struct Settings;

// A journal shorter than this is never reason enough for a fresh file.
inline constexpr std::uint64_t kMinJournalBytes = 16 << 10;

// How long a journal is and what a fresh file would hold: whether the next write appends or
// writes the file afresh, alike for queue.json and history.json.
struct JournalLength {
    std::uint64_t file = 0;     // the file's length once the writer is through
    std::uint64_t journal = 0;  // appended since the last fresh file
    std::uint64_t live = 0;     // what a fresh file would hold now, about

    // Whether appending pending bytes should rather write the file afresh: the journal would
    // outgrow what it holds, or the file would pass max_file.
    bool wants_fresh(std::size_t pending, std::uint64_t max_file) const {
        return journal + pending > std::max(live, kMinJournalBytes) || file + pending > max_file;
    }
    void appended(std::size_t bytes) {
        file += bytes;
        journal += bytes;
    }
    void written_fresh(std::size_t bytes) {
        file = live = bytes;
        journal = 0;
    }
};

// text as JSON, refusing anything nested deeper than max_depth before anything recurses;
// nullopt for text that is not one JSON value.
std::optional<nlohmann::json> parse_bounded(std::string_view text, std::size_t max_depth);

// Calls read for each record line of a journal's text (a byte order mark and blank lines
// skipped); read says whether the line was a record it took. A last line without its line feed
// that does not parse, after records that read, is an append a kill cut short: no record. The
// lines read did not take.
std::size_t read_journal_lines(std::string_view text, std::size_t max_depth,
                               const std::function<bool(const nlohmann::json& record)>& read);

// Members of an object being read: true when absent or null or of the kind asked for (then
// put in out); false for another kind.
bool read_text(const nlohmann::json& object, const char* name, std::string& out);
bool read_flag(const nlohmann::json& object, const char* name, bool& out);
bool read_count(const nlohmann::json& object, const char* name, std::uint32_t& out);
std::optional<std::uint64_t> read_number(const nlohmann::json& object, const char* name);

// Writing a record by hand, member by member, each after the record's first.
// text cut to at most limit bytes at a character's start; cut says whether it was.
std::string_view capped(std::string_view text, std::size_t limit, bool& cut);
void append_json_string(std::string& out, std::string_view text);
// ,"name":"text" with text cut to limit, "…" where it was cut.
void append_member(std::string& out, std::string_view name, std::string_view text,
                   std::size_t limit);
void append_number(std::string& out, std::string_view name, std::uint64_t value);
void append_flag(std::string& out, std::string_view name, bool value);

// {"settings":index,"values":{config.json's members}} on one line, with its line feed.
std::string settings_line(std::uint64_t index, const Settings& settings);
// The settings of a settings record's values; null when they do not read.
std::shared_ptr<const Settings> settings_of_values(const nlohmann::json& values);

// Moves file aside to file.bad, or file.bad.2 and so on, never over an older one: each may hold
// something someone wants back. Where it went; the error says why it could not be moved.
struct SetAside {
    std::filesystem::path bad_file;
    std::optional<std::string> error;
};
SetAside set_aside(const std::filesystem::path& file);

// What a writer has done so far.
struct JournalWrites {
    std::uint64_t bytes = 0;   // handed to the file system, appended or written afresh
    std::uint64_t writes = 0;  // appends and fresh files
    std::uint64_t fresh = 0;   // of them, fresh files
};

// Writes one journal file on a thread of its own, in the order handed over.
class JournalWriter {
  public:
    // size: the file's length now, when appends may follow what it holds.
    explicit JournalWriter(std::filesystem::path file, std::uint64_t size = 0);
    ~JournalWriter();  // every text handed over is written first

    // fresh: text is the whole file; else records to append. Several waiting are one write.
    void hand_over(bool fresh, std::string text);
    void wait() const;                         // until everything handed over is written
    std::optional<std::string> error() const;  // of the last write; none after a success
    JournalWrites writes() const;
    // An append found the file not as this writer left it, or failed: the next write must be a
    // fresh file. Cleared by reading it.
    bool take_fresh_needed() { return fresh_needed_.exchange(false); }

  private:
    struct Task {
        bool fresh = false;
        std::string text;
    };
    void run();
    std::expected<void, std::string> write(std::vector<Task>& batch, std::uint64_t& bytes,
                                           bool& fresh);

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Task> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    JournalWrites done_;
    std::atomic<bool> fresh_needed_{false};
    std::uint64_t expected_size_ = 0;  // the writer thread's own: the file as it left it
    std::thread thread_;
};

// Hands what is pending to writer: appended to the journal, or the file written afresh from
// make_fresh() when that is wanted or the journal would outgrow what it holds (or pass
// max_file). pending is empty and fresh_wanted false afterwards.
template <typename MakeFresh>
void hand_over_pending(JournalWriter& writer, JournalLength& length, std::string& pending,
                       bool& fresh_wanted, std::uint64_t max_file, MakeFresh&& make_fresh) {
    const bool fresh = fresh_wanted || length.wants_fresh(pending.size(), max_file);
    std::string text;
    if (fresh) {
        text = make_fresh();
        length.written_fresh(text.size());
    } else {
        text = std::move(pending);
        length.appended(text.size());
    }
    pending.clear();
    fresh_wanted = false;
    writer.hand_over(fresh, std::move(text));
}

}  // namespace korvane
