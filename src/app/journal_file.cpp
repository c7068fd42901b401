/*
 * Reads and writes journals of one JSON record a line. The reading side splits text into lines,
 * parses each within a depth limit and passes the records to a callback, which can use the read_
 * helpers to take members out; the append_ helpers build the lines. JournalWriter queues finished
 * text under a mutex, and its own thread takes the whole queue and writes it in one go. That
 * thread appends only while the file has the length it expects, and otherwise flags that a fresh
 * file is needed.
 */
#include "app/journal_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "app/settings.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "settings/config.h"

namespace korvane {

namespace {

using json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Parse events to the library's values, as json::parse gives them, refusing anything nested
// deeper than the bound: nothing is built deep enough for a later walk to overflow the stack
// (the parser itself keeps its nesting in a vector).
class BoundedDocument final : public nlohmann::json_sax<json> {
  public:
    explicit BoundedDocument(std::size_t max_depth) : max_depth_(max_depth) {}
    json document;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    // JSON text has no binary values, so none is accepted.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    // Returning false makes sax_parse report bad text through its result, without an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        // Only open containers count towards the depth: with a limit of 16 the seventeenth nested
        // one is refused, and false stops the parse at once.
        if (open_.size() >= max_depth_) return false;
        open_.push_back(&place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    // Puts a value where the parse now stands: as the document itself, at the end of the open
    // array, or under the last key of the open object. It returns the stored value, not the
    // argument, because open() keeps its address. A repeated key replaces the earlier value.
    json& place(json value) {
        if (open_.empty()) return document = std::move(value);
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        return parent[key_] = std::move(value);
    }

    std::size_t max_depth_;
    // The containers still open, outermost first. The pointers stay valid because a container gets
    // another child only after the previous one has closed, so growing an array moves no element
    // that is still pointed to.
    std::vector<json*> open_;
    // The latest key read. A nested object may overwrite it, since its parent has by then already
    // stored that object under its own key.
    string_t key_;
};

}  // namespace

// Malformed text, nesting beyond max_depth and anything but whitespace after the value all give
// nullopt; the caller can't tell which it was.
std::optional<json> parse_bounded(std::string_view text, std::size_t max_depth) {
    BoundedDocument reader(max_depth);
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                         /*strict=*/true))
        return std::nullopt;
    return std::move(reader.document);
}

// Returns how many lines were skipped: those that are not valid UTF-8 or JSON, are not objects, or
// were refused by read. Blank lines are not counted.
std::size_t read_journal_lines(std::string_view text, std::size_t max_depth,
                               const std::function<bool(const json& record)>& read) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::size_t skipped = 0;
    bool read_any = false;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const bool complete = feed != std::string_view::npos;
        const std::string_view line = text.substr(0, feed);
        // The last line may lack its line feed; it is still taken if it parses, and clearing the
        // rest of the text ends the loop.
        text.remove_prefix(complete ? feed + 1 : text.size());
        if (trim(line).empty()) continue;
        const auto record = is_valid_utf8(line) ? parse_bounded(line, max_depth) : std::nullopt;
        // A file's first records are written whole, atomically: only a later append is cut.
        if (!record && !complete && read_any) break;
        // After one accepted record, a broken last line without a line feed ends the loop
        // uncounted; if nothing was accepted before it, it reaches this point and counts as
        // skipped.
        const bool took = record && record->is_object() && read(*record);
        if (!took) ++skipped;
        read_any = read_any || took;
    }
    return skipped;
}

// Absent and null both succeed and leave out alone, so the caller sets the default beforehand.
// Only a value of another type fails; read_flag and read_count work the same way.
bool read_text(const json& object, const char* name, std::string& out) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool read_flag(const json& object, const char* name, bool& out) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

bool read_count(const json& object, const char* name, std::uint32_t& out) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    // A negative or fractional number is not stored as unsigned and is refused, as is one too
    // large for 32 bits: 4294967295 passes, 4294967296 does not.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return false;
    out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    return true;
}

// Unlike the readers above, this gives nullopt for an absent or null member too, so it suits
// numbers a record must have.
std::optional<std::uint64_t> read_number(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// Shortens text so that it still fits limit bytes once the caller has added an ellipsis, which
// takes three bytes in UTF-8. limit must be at least 3, or the subtraction wraps round.
std::string_view capped(std::string_view text, std::size_t limit, bool& cut) {
    cut = text.size() > limit;
    if (!cut) return text;
    std::size_t size = limit - 3;
    // Steps back from the middle of a character to its first byte. With a limit of 64 and a
    // three-byte character at bytes 60 to 62, size goes from 61 to 60 and the character is dropped
    // whole.
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

void append_json_string(std::string& out, std::string_view text) {
    if (!is_valid_utf8(text)) {  // as the library writes it: bad bytes become U+FFFD
        out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// The limit applies to the bytes of text before escaping, so the written member can be longer.
// name is not escaped and must need no escaping; the leading comma needs a member before it.
void append_member(std::string& out, std::string_view name, std::string_view text,
                   std::size_t limit) {
    bool cut = false;
    const std::string_view kept = capped(text, limit, cut);
    out += ",\"";
    out += name;
    out += "\":";
    if (!cut) return append_json_string(out, kept);
    append_json_string(out, std::string(kept) + "…");
}

void append_number(std::string& out, std::string_view name, std::uint64_t value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}

void append_flag(std::string& out, std::string_view name, bool value) {
    out += ",\"";
    out += name;
    out += value ? "\":true" : "\":false";
}

// Gives a complete record with its line feed, such as {"settings":3,"values":{...}} for index 3.
std::string settings_line(std::uint64_t index, const Settings& settings) {
    // config.json's form, so that every setting it keeps travels with each entry, on one line:
    // its line feeds lie between members (a string holds none unescaped), and go with the
    // indent after them.
    const std::string text = serialize_config(config_of_settings(settings));
    std::string line = "{\"settings\":" + std::to_string(index) + ",\"values\":";
    line.reserve(line.size() + text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            line.push_back(text[i]);
            continue;
        }
        // Stops on the last space of the indent, which the loop's own step then passes.
        while (i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    line += "}\n";
    return line;
}

// Returns null when the values do not make a config, so callers must check before use.
std::shared_ptr<const Settings> settings_of_values(const json& values) {
    const auto config = config_of_json(values);
    if (!config) return nullptr;
    return std::make_shared<const Settings>(settings_of_config(*config));
}

// Tries .bad, then .bad.2, .bad.3 and so on up to .bad.999, so that files set aside earlier are
// kept while a number is free. The chosen path is returned even when the move fails, with the
// reason in error.
SetAside set_aside(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path bad = file;
    bad += ".bad";
    for (int n = 2; std::filesystem::exists(bad, error) && n < 1000; ++n) {
        bad = file;
        bad += ".bad." + std::to_string(n);
    }
    SetAside aside{bad, std::nullopt};
    if (auto kept = replace_file(file, bad); !kept) aside.error = std::move(kept.error());
    return aside;
}

// --- The writer ------------------------------------------------------------------------------

JournalWriter::JournalWriter(std::filesystem::path file, std::uint64_t size)
    : file_(std::move(file)), expected_size_(size) {
    // Started in the body, when the members are already constructed, because run() uses them
    // straight away.
    thread_ = std::thread([this] { run(); });
}

// Queued text is still written: run() returns only when the queue is empty. The lock is released
// before join(), as the thread needs it to finish.
JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void JournalWriter::hand_over(bool fresh, std::string text) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back({fresh, std::move(text)});
    }
    // The writer and callers of wait() sleep on the same condition, so all are woken; waking one
    // could miss the writer.
    changed_.notify_all();
}

void JournalWriter::wait() const {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() empties it before writing, and busy_ covers the time
    // until the write is done.
    changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

std::optional<std::string> JournalWriter::error() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

JournalWrites JournalWriter::writes() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void JournalWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Reached with an empty queue only when stopping, so tasks queued before the stop are
        // written first.
        if (tasks_.empty()) return;
        std::vector<Task> batch = std::move(tasks_);
        tasks_.clear();
        busy_ = true;
        // The disk is used without the lock, so hand_over() does not wait for a write under way;
        // what it adds meanwhile forms the next batch.
        lock.unlock();
        std::uint64_t bytes = 0;
        bool fresh = false;
        auto written = write(batch, bytes, fresh);
        lock.lock();
        busy_ = false;
        // An append that was not attempted leaves bytes at 0 and is not counted; one that failed
        // part way is.
        if (bytes > 0) {
            done_.bytes += bytes;
            ++done_.writes;
            if (fresh) ++done_.fresh;
        }
        if (written)
            failure_.reset();
        else
            failure_ = std::move(written.error());
        changed_.notify_all();
    }
}

// The batch as one write: from its last fresh file on, or its records appended.
std::expected<void, std::string> JournalWriter::write(std::vector<Task>& batch,
                                                      std::uint64_t& bytes, bool& fresh) {
    // The batch must not be empty. A fresh file replaces all that came before it, so for append,
    // fresh, append the first task is dropped and the other two are joined. With no fresh task,
    // first stays 0 and everything is appended.
    std::size_t first = 0;
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (batch[i].fresh) first = i;
    fresh = batch[first].fresh;
    std::string text = std::move(batch[first].text);
    for (std::size_t i = first + 1; i < batch.size(); ++i)
        text += batch[i].text;
    if (fresh) {
        // A bare file name has no folder to create.
        if (file_.has_parent_path()) {
            std::error_code made;
            std::filesystem::create_directories(file_.parent_path(), made);
            if (made) return std::unexpected(os_error_text(made));
        }
        bytes = text.size();
        auto written = write_file_atomically(file_, text);
        // Changed only on success, so that it keeps describing the file that is on disk.
        if (written) expected_size_ = text.size();
        return written;
    }
    // Appended only to the file this writer made: one replaced or removed meanwhile is written
    // afresh at the next commit instead.
    std::error_code unknown;
    const auto size = std::filesystem::file_size(file_, unknown);
    if (unknown || size != expected_size_) {
        fresh_needed_ = true;
        return {};
    }
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    errno = 0;
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream's buffer, so a full disk may show only here; closing before the
    // check below lets that failure be reported.
    if (out) out.close();
    bytes = text.size();
    if (!out) {
        fresh_needed_ = true;  // a record may be half written: the next file is whole
        const int code = errno;
        return std::unexpected(code != 0
                                   ? os_error_text(std::error_code(code, std::generic_category()))
                                   : path_to_utf8(file_.filename()) + " could not be written");
    }
    expected_size_ += text.size();
    return {};
}

}  // namespace korvane
