#include "app/queue_store.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "settings/config.h"

namespace korvane {

namespace {

using json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A journal shorter than this is never reason enough for a fresh file.
constexpr std::uint64_t kMinJournalBytes = 16 << 10;

// --- Reading ---------------------------------------------------------------------------------

// Parse events to the library's values, as json::parse gives them, refusing anything nested
// deeper than kMaxQueueDepth: nothing is built deep enough for a later walk to overflow the
// stack (the parser itself keeps its nesting in a vector).
class BoundedDocument final : public nlohmann::json_sax<json> {
  public:
    json document;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (open_.size() >= kMaxQueueDepth) return false;
        open_.push_back(&place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    json& place(json value) {
        if (open_.empty()) return document = std::move(value);
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        return parent[key_] = std::move(value);
    }

    std::vector<json*> open_;
    string_t key_;
};

std::optional<json> parse_bounded(std::string_view text) {
    BoundedDocument reader;
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                         /*strict=*/true))
        return std::nullopt;
    return std::move(reader.document);
}

bool read_text(const json& object, const char* name, std::string& out) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The job's own failure: a code and its details, or, as the previous version kept it, words.
bool read_outcome(const json& report, Failure& out) {
    const auto it = report.find("failure");
    if (it == report.end() || it->is_null()) {
        out.code = FailureCode::Text;
        return read_text(report, "outcome", out.reason);
    }
    std::string code;
    if (!it->is_object() || !read_text(*it, "code", code) ||
        !read_text(*it, "subject", out.subject) || !read_text(*it, "reason", out.reason))
        return false;
    // A code of a later version reads as its details.
    out.code = failure_code_of_name(code).value_or(FailureCode::Text);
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
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return false;
    out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    return true;
}

std::optional<std::uint64_t> read_number(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

using SettingsByIndex = std::map<std::uint64_t, std::shared_ptr<const Settings>>;

std::shared_ptr<const Settings> settings_of(const json& values) {
    const auto config = config_of_json(values);
    if (!config) return nullptr;
    return std::make_shared<const Settings>(settings_of_config(*config));
}

// An item's fields, in the form both the journal's records and the earlier document share.
std::optional<QueueItem> item_from_json(const json& entry, const SettingsByIndex& settings) {
    if (!entry.is_object()) return std::nullopt;
    QueueItem item;
    std::string state;
    if (!read_text(entry, "url", item.url) || item.url.empty() ||
        !read_text(entry, "title", item.title) || !read_text(entry, "state", state) ||
        !read_text(entry, "file", item.file))
        return std::nullopt;
    if (state == "waiting" || state.empty())
        item.state = ItemState::Waiting;
    else if (state == "failed")
        item.state = ItemState::Failed;
    else if (state == "cancelled")
        item.state = ItemState::Cancelled;
    else
        return std::nullopt;
    if (const auto report = entry.find("report"); report != entry.end()) {
        DownloadReport& r = item.report;
        if (!report->is_object() || !read_text(*report, "error", r.error) ||
            !read_outcome(*report, r.outcome) ||
            !read_flag(*report, "format_unavailable", r.format_unavailable) ||
            !read_flag(*report, "no_audio", r.no_audio) ||
            !read_flag(*report, "without_ffmpeg", r.without_ffmpeg) ||
            !read_count(*report, "item", r.list.item) ||
            !read_count(*report, "count", r.list.count) ||
            !read_count(*report, "videos", r.list.videos) ||
            !read_count(*report, "failed", r.list.failed))
            return std::nullopt;
    }
    const auto index = read_number(entry, "settings");
    const auto found = index ? settings.find(*index) : settings.end();
    if (found == settings.end()) return std::nullopt;
    item.settings = found->second;
    return item;
}

// The one-document form written before the journal: {"settings": [...], "items": [...]}.
ParsedQueue read_document(const json& document) {
    ParsedQueue parsed;
    SettingsByIndex settings;
    if (const auto stored = document.find("settings"); stored != document.end()) {
        if (stored->is_array()) {
            std::uint64_t index = 0;
            for (const json& entry : *stored) {
                if (auto read = settings_of(entry))
                    settings.emplace(index, std::move(read));
                else
                    ++parsed.skipped;
                ++index;
            }
        } else {
            ++parsed.skipped;
        }
    }
    const json& list = document.at("items");
    if (!list.is_array()) {
        ++parsed.skipped;
        return parsed;
    }
    for (const json& entry : list) {
        if (auto item = item_from_json(entry, settings))
            parsed.items.push_back(std::move(*item));
        else
            ++parsed.skipped;
    }
    return parsed;
}

// --- Writing ---------------------------------------------------------------------------------

// text cut to at most limit bytes at a character's start, with "…" where it was cut.
std::string_view capped(std::string_view text, std::size_t limit, bool& cut) {
    cut = text.size() > limit;
    if (!cut) return text;
    std::size_t size = limit - 3;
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

void append_member(std::string& out, std::string_view name, std::string_view text,
                   std::size_t limit = kMaxStoredText) {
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

const char* state_name(ItemState state) {
    switch (state) {
        case ItemState::Failed:
            return "failed";
        case ItemState::Cancelled:
            return "cancelled";
        default:
            return "waiting";  // a running item starts again next time
    }
}

// One item's record, with its line feed.
std::string record_line(const QueueItem& item, std::uint64_t settings) {
    std::string line = "{\"item\":" + std::to_string(item.id);
    append_member(line, "url", item.url, kMaxStoredUrl);
    append_number(line, "settings", settings);
    line += ",\"state\":\"";
    line += state_name(item.state);
    line += '"';
    if (!item.title.empty()) append_member(line, "title", item.title);
    // A path cut short would name another file: one too long is not kept.
    if (!item.file.empty() && item.file.size() <= kMaxStoredText)
        append_member(line, "file", item.file);
    if (item.state == ItemState::Failed || item.state == ItemState::Cancelled) {
        const DownloadReport& r = item.report;
        line += ",\"report\":{\"error\":";
        bool cut = false;
        const std::string_view error = capped(r.error, kMaxStoredText, cut);
        append_json_string(line, cut ? std::string(error) + "…" : std::string(error));
        line += ",\"failure\":{\"code\":";
        append_json_string(line, failure_code_name(r.outcome.code));
        append_member(line, "subject", r.outcome.subject);
        append_member(line, "reason", r.outcome.reason);
        line += '}';
        append_flag(line, "format_unavailable", r.format_unavailable);
        append_flag(line, "no_audio", r.no_audio);
        append_flag(line, "without_ffmpeg", r.without_ffmpeg);
        append_number(line, "item", r.list.item);
        append_number(line, "count", r.list.count);
        append_number(line, "videos", r.list.videos);
        append_number(line, "failed", r.list.failed);
        line += '}';
    }
    line += "}\n";
    return line;
}

std::string settings_line(std::uint64_t index, const Settings& settings) {
    // config.json's form, so that every setting it keeps travels with each item, on one line:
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
        while (i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    line += "}\n";
    return line;
}

bool is_stored(const QueueItem& item) {
    return !item.finished() && item.url.size() <= kMaxStoredUrl;
}

}  // namespace

ParsedQueue read_queue_text(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // The earlier form: one document, written with line feeds between its members (so its first
    // line is no record).
    const std::string_view first_line = text.substr(0, text.find('\n'));
    const auto first = is_valid_utf8(first_line) ? parse_bounded(first_line) : std::nullopt;
    if ((!first || !first->is_object() || first->contains("items")) && is_valid_utf8(text)) {
        const auto document = parse_bounded(text);
        if (document && document->is_object() && document->contains("items"))
            return read_document(*document);
    }
    ParsedQueue parsed;
    SettingsByIndex settings;
    std::vector<std::optional<QueueItem>> items;  // in the order first put; removed: empty
    std::map<std::uint64_t, std::size_t> at;      // an item's place in items
    bool read_any = false;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const bool complete = feed != std::string_view::npos;
        const std::string_view line = text.substr(0, feed);
        text.remove_prefix(complete ? feed + 1 : text.size());
        if (trim(line).empty()) continue;
        const auto record = is_valid_utf8(line) ? parse_bounded(line) : std::nullopt;
        // A last line without its line feed, after records that read, is an append that a kill
        // cut short: no record. (A file's first records are written whole, atomically.)
        if (!record && !complete && read_any) break;
        bool read = false;
        if (record && record->is_object()) {
            if (const auto index = read_number(*record, "settings");
                index && record->contains("values") && !record->contains("item")) {
                if (auto values = settings_of(record->at("values"))) {
                    settings.insert_or_assign(*index, std::move(values));
                    read = true;
                }
            } else if (const auto id = read_number(*record, "item")) {
                if (auto item = item_from_json(*record, settings)) {
                    const auto [place, added] = at.try_emplace(*id, items.size());
                    if (added)
                        items.emplace_back(std::move(*item));
                    else
                        items[place->second] = std::move(*item);
                    read = true;
                }
            } else if (const auto gone = read_number(*record, "remove")) {
                if (const auto place = at.find(*gone); place != at.end()) {
                    items[place->second].reset();
                    at.erase(place);
                }
                read = true;
            }
        }
        if (!read) ++parsed.skipped;
        read_any = read_any || read;
    }
    for (auto& item : items)
        if (item) parsed.items.push_back(std::move(*item));
    return parsed;
}

std::optional<std::vector<QueueItem>> parse_queue(std::string_view text) {
    ParsedQueue parsed = read_queue_text(text);
    if (parsed.skipped > 0) return std::nullopt;
    return std::move(parsed.items);
}

LoadedQueue load_queue(const std::filesystem::path& file) {
    LoadedQueue loaded;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return loaded;
    const auto bytes = read_file_capped(file, kMaxQueueFileSize);
    if (bytes) {
        ParsedQueue parsed = read_queue_text(*bytes);
        loaded.items = std::move(parsed.items);
        loaded.skipped = parsed.skipped;
        if (parsed.skipped == 0) return loaded;
    }
    // Kept beside it, never over an older one: each may hold items someone wants back.
    std::filesystem::path bad = file;
    bad += ".bad";
    for (int n = 2; std::filesystem::exists(bad, error) && n < 1000; ++n) {
        bad = file;
        bad += ".bad." + std::to_string(n);
    }
    loaded.bad_file = bad;
    if (auto kept = replace_file(file, bad); !kept) loaded.keep_error = std::move(kept.error());
    return loaded;
}

std::string rejected_queue_text(Language language, const LoadedQueue& loaded) {
    const std::string bad_file = loaded.bad_file ? path_to_utf8(*loaded.bad_file) : std::string();
    const bool some = !loaded.items.empty();
    if (!loaded.keep_error)
        return fill_in(tr(language, some ? "queue_entries_left_out" : "queue_set_aside"),
                       {{"file", bad_file}, {"count", std::to_string(loaded.skipped)}});
    return fill_in(tr(language, some ? "queue_entries_left_out_not_kept" : "queue_not_set_aside"),
                   {{"file", bad_file},
                    {"error", *loaded.keep_error},
                    {"count", std::to_string(loaded.skipped)}});
}

std::string serialize_queue(const std::vector<QueueItem>& items) {
    std::map<const Settings*, std::uint64_t> index;
    std::string settings, records;
    for (const QueueItem& item : items) {
        if (!is_stored(item)) continue;
        const auto [at, added] = index.try_emplace(item.settings.get(), index.size());
        if (added) settings += settings_line(at->second, *item.settings);
        records += record_line(item, at->second);
    }
    return settings + records;
}

std::expected<void, std::string> save_queue(const std::vector<QueueItem>& items,
                                            const std::filesystem::path& file) {
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error));
    }
    return write_file_atomically(file, serialize_queue(items));
}

// --- The writer ------------------------------------------------------------------------------

struct QueueStore::Writer {
    struct Task {
        bool fresh = false;  // the whole file; else records to append
        std::string text;
    };

    explicit Writer(std::filesystem::path target) : file(std::move(target)) {
        thread = std::thread([this] { run(); });
    }
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();  // every task handed over is written first
    }

    void hand_over(Task task) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty()) return;
            std::vector<Task> batch = std::move(tasks);
            tasks.clear();
            busy = true;
            lock.unlock();
            std::uint64_t bytes = 0;
            bool fresh = false;
            auto written = write(batch, bytes, fresh);
            lock.lock();
            busy = false;
            if (bytes > 0) {
                done.bytes += bytes;
                ++done.writes;
                if (fresh) ++done.fresh;
            }
            if (written)
                failure.reset();
            else
                failure = std::move(written.error());
            changed.notify_all();
        }
    }

    // The batch as one write: from its last fresh file on, or its records appended.
    std::expected<void, std::string> write(std::vector<Task>& batch, std::uint64_t& bytes,
                                           bool& fresh) {
        std::size_t first = 0;
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (batch[i].fresh) first = i;
        fresh = batch[first].fresh;
        std::string text = std::move(batch[first].text);
        for (std::size_t i = first + 1; i < batch.size(); ++i)
            text += batch[i].text;
        if (fresh) {
            if (file.has_parent_path()) {
                std::error_code made;
                std::filesystem::create_directories(file.parent_path(), made);
                if (made) return std::unexpected(os_error_text(made));
            }
            bytes = text.size();
            auto written = write_file_atomically(file, text);
            if (written) expected_size = text.size();
            return written;
        }
        // Appended only to the file this writer made: one replaced or removed meanwhile is
        // written afresh at the next commit instead.
        std::error_code unknown;
        const auto size = std::filesystem::file_size(file, unknown);
        if (unknown || size != expected_size) {
            fresh_needed = true;
            return {};
        }
        std::ofstream out(file, std::ios::binary | std::ios::app);
        errno = 0;
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (out) out.close();
        bytes = text.size();
        if (!out) {
            fresh_needed = true;  // a record may be half written: the next file is whole
            const int code = errno;
            return std::unexpected(
                code != 0 ? os_error_text(std::error_code(code, std::generic_category()))
                          : std::string("queue.json could not be written"));
        }
        expected_size += text.size();
        return {};
    }

    const std::filesystem::path file;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Task> tasks;
    bool busy = false;
    bool stopping = false;
    std::optional<std::string> failure;  // of the last write
    QueueWrites done;
    std::atomic<bool> fresh_needed{false};
    std::uint64_t expected_size = 0;  // the writer's own: the file as it left it
    std::thread thread;
};

QueueStore::QueueStore(std::filesystem::path file) {
    std::error_code unknown;
    file_made_ = std::filesystem::exists(file, unknown);
    // An empty file is already what an empty queue writes: records go after it, and a start
    // with nothing kept writes nothing.
    fresh_wanted_ = !file_made_ || std::filesystem::file_size(file, unknown) != 0 || unknown;
    writer_ = std::make_unique<Writer>(std::move(file));
}

QueueStore::QueueStore() = default;
QueueStore::QueueStore(QueueStore&&) noexcept = default;
QueueStore& QueueStore::operator=(QueueStore&&) noexcept = default;

QueueStore::~QueueStore() {
    // Records told but not committed still go: they extend the file as it is.
    if (writer_ && file_made_ && !pending_.empty() && !fresh_wanted_)
        writer_->hand_over({false, std::move(pending_)});
}

std::uint64_t QueueStore::settings_index(const std::shared_ptr<const Settings>& settings,
                                         std::string& out) {
    const auto [at, added] = settings_.try_emplace(settings.get());
    if (added) {
        at->second.settings = settings;
        at->second.index = next_settings_index_++;
        at->second.line = settings_line(at->second.index, *settings);
        live_bytes_ += at->second.line.size();
        out += at->second.line;
    }
    return at->second.index;
}

void QueueStore::update(const QueueItem& item) {
    if (!writer_) return;
    if (!is_stored(item)) return erase(item.id);
    const std::uint64_t settings = settings_index(item.settings, pending_);
    std::string line = record_line(item, settings);
    Record& record = records_[item.id];
    if (record.line == line) return;
    live_bytes_ += line.size();
    live_bytes_ -= std::min<std::uint64_t>(live_bytes_, record.line.size());
    pending_ += line;
    record = {std::move(line), item.settings.get()};
}

void QueueStore::erase(ItemId id) {
    if (!writer_) return;
    const auto it = records_.find(id);
    if (it == records_.end()) return;
    live_bytes_ -= std::min<std::uint64_t>(live_bytes_, it->second.line.size());
    records_.erase(it);
    pending_ += "{\"remove\":" + std::to_string(id) + "}\n";
}

std::string QueueStore::fresh_file(const std::vector<QueueItem>& queue) {
    std::map<ItemId, Record> records;
    std::map<const Settings*, SettingsEntry> settings;
    std::string settings_text, items_text;
    left_out_ = 0;
    for (const QueueItem& item : queue) {
        if (!is_stored(item)) continue;
        std::string unused;
        const std::uint64_t index = settings_index(item.settings, unused);
        auto known = records_.find(item.id);
        Record record = known != records_.end()
                            ? std::move(known->second)
                            : Record{record_line(item, index), item.settings.get()};
        const bool new_settings = !settings.contains(item.settings.get());
        const SettingsEntry& entry = settings_.at(item.settings.get());
        const std::string_view line = new_settings ? std::string_view(entry.line) : "";
        // Never longer than the reader takes: what does not fit is not kept.
        if (settings_text.size() + items_text.size() + line.size() + record.line.size() >
            kMaxQueueFileSize) {
            ++left_out_;
            continue;
        }
        if (new_settings) {
            settings.emplace(item.settings.get(), entry);
            settings_text += line;
        }
        items_text += record.line;
        records.emplace(item.id, std::move(record));
    }
    records_ = std::move(records);
    settings_ = std::move(settings);
    return settings_text + items_text;
}

void QueueStore::commit(const std::vector<QueueItem>& queue) {
    if (!writer_) return;
    if (writer_->fresh_needed.exchange(false)) fresh_wanted_ = true;
    if (pending_.empty() && !fresh_wanted_) return;
    // Nothing to keep and nothing kept before: no file is made beside the program.
    if (!file_made_ && records_.empty()) {
        pending_.clear();
        return;
    }
    file_made_ = true;
    journal_bytes_ += pending_.size();
    const bool outgrown = journal_bytes_ > std::max(live_bytes_, kMinJournalBytes);
    const bool too_long = file_bytes_ + pending_.size() > kMaxQueueFileSize;
    Writer::Task task;
    if (fresh_wanted_ || outgrown || too_long) {
        task = {true, fresh_file(queue)};
        file_bytes_ = task.text.size();
        live_bytes_ = file_bytes_;
        journal_bytes_ = 0;
        fresh_wanted_ = false;
    } else {
        task = {false, std::move(pending_)};
        file_bytes_ += task.text.size();
    }
    pending_.clear();
    writer_->hand_over(std::move(task));
}

void QueueStore::wait() const {
    if (!writer_) return;
    std::unique_lock lock(writer_->mutex);
    writer_->changed.wait(lock, [this] { return writer_->tasks.empty() && !writer_->busy; });
}

std::optional<std::string> QueueStore::error() const {
    if (!writer_) return std::nullopt;
    std::lock_guard lock(writer_->mutex);
    return writer_->failure;
}

QueueWrites QueueStore::writes() const {
    if (!writer_) return {};
    std::lock_guard lock(writer_->mutex);
    return writer_->done;
}

}  // namespace korvane
