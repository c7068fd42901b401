/*
 * Turns the queue into the text of queue.json and back. The text is a journal with one JSON record
 * a line: settings under a number, items that refer to such a number, and removals. Reading
 * replays the lines in order, so the last good record of an id wins, and counts the lines it could
 * not use. QueueStore gathers new lines in pending_ through update and erase; commit then hands
 * them to the writer, either to follow what is there or replaced by a whole text from fresh_file.
 * Each way of writing puts settings before the first item that names them, because an item whose
 * number is not yet known is rejected.
 */
#include "app/queue_store.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/item_choice_record.h"
#include "app/journal_file.h"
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

// Fixes the depth limit for this file's whole-text parses; read_failure's recursion relies on such
// a limit. The call is qualified because this function hides the outer one of the same name.
std::optional<json> parse_bounded(std::string_view text) {
    return korvane::parse_bounded(text, kMaxQueueDepth);
}

// --- Reading ---------------------------------------------------------------------------------

// A failure's code and details, and what led to it; the depth is bounded by the parse's.
bool read_failure(const json& object, Failure& out) {
    std::string code;
    if (!object.is_object() || !read_text(object, "code", code) ||
        !read_text(object, "subject", out.subject) || !read_text(object, "reason", out.reason))
        return false;
    if (object.contains("detail") && !read_text(object, "detail", out.detail)) return false;
    // A code of a later version reads as its details.
    out.code = failure_code_of_name(code).value_or(FailureCode::Text);
    // The chain is read from the outside in, one cause to each failure. A bad link anywhere makes
    // the whole failure unreadable, and with it the item, rather than leaving a chain that stops
    // halfway.
    if (const auto cause = object.find("cause"); cause != object.end() && !cause->is_null()) {
        Failure led_to_it;
        if (!read_failure(*cause, led_to_it)) return false;
        out.cause.assign(1, std::move(led_to_it));
    }
    return true;
}

using SettingsByIndex = std::map<std::uint64_t, std::shared_ptr<const Settings>>;

// --- An item's members -----------------------------------------------------------------------

// When a member of an item's record is written.
enum class Written : std::uint8_t {
    Always,
    NotEmpty,  // a text that holds something
    Whole,     // a text that holds something and fits uncut: a path cut short names another file
};

// Where a member of an item is kept: in its record, or in the report of a failed or cancelled
// item, which reads back with the item whatever state it has.
enum class Within : std::uint8_t { Record, Report };

// How a member is reached from an item being read, and from one being written.
template <typename T>
struct Reach {
    // Two pointers, because a member is set through a changeable item and written from a const
    // one. The test below looks at the first alone, so both must be set together, as item_member
    // does.
    T& (*in)(QueueItem&) = nullptr;
    const T& (*of)(const QueueItem&) = nullptr;
    explicit constexpr operator bool() const { return in != nullptr; }
};

// A member of QueueItem that queue.json keeps: read and written through one of these.
struct ItemMember {
    // Exactly one of the four reaches below is set, and which one it is tells the reader and the
    // writer the member's type. Both test them in turn and take failure when the other three are
    // empty, so a new type needs a branch in each.
    std::string_view name;
    Within within = Within::Record;
    Written written = Written::Always;
    Reach<std::string> text = {};
    Reach<bool> flag = {};
    Reach<std::uint32_t> count = {};
    Reach<Failure> failure = {};
};

// The member reached from an item by Path (&QueueItem::report, &DownloadReport::list, ...).
template <auto... Path>
constexpr ItemMember item_member(std::string_view name, Within within = Within::Record,
                                 Written written = Written::Always) {
    ItemMember member{.name = name, .within = within, .written = written};
    using Value = std::remove_cvref_t<decltype((std::declval<QueueItem&>().*....*Path))>;
    // The fold applies the pointers from left to right: report, list, item becomes
    // ((item.*report).*list).*item. Since the lambda captures nothing and takes auto&, it converts
    // to both function pointers of Reach, giving a const reference for a const item.
    constexpr auto at = [](auto& item) -> auto& {
        return (item.*....*Path);
    };
    constexpr Reach<Value> reach{at, at};
    // The type at the end of the path picks the reach. Anything that is not a string, a flag or a
    // 32-bit count lands in the last branch, where the assignment compiles for a Failure alone, so
    // a member of an unsupported type stops the build.
    if constexpr (std::is_same_v<Value, std::string>)
        member.text = reach;
    else if constexpr (std::is_same_v<Value, bool>)
        member.flag = reach;
    else if constexpr (std::is_same_v<Value, std::uint32_t>)
        member.count = reach;
    else
        member.failure = reach;
    return member;
}

// Every member of an item's record but its id, link, settings and state, in their written order:
// the one table its reader and writer share. A new member kept of an item is a line here.
constexpr ItemMember kItemMembers[] = {
    item_member<&QueueItem::title>("title", Within::Record, Written::NotEmpty),
    item_member<&QueueItem::file>("file", Within::Record, Written::Whole),
    item_member<&QueueItem::report, &DownloadReport::error>("error", Within::Report),
    item_member<&QueueItem::report, &DownloadReport::outcome>("failure", Within::Report),
    item_member<&QueueItem::report, &DownloadReport::format_unavailable>("format_unavailable",
                                                                         Within::Report),
    item_member<&QueueItem::report, &DownloadReport::no_audio>("no_audio", Within::Report),
    item_member<&QueueItem::report, &DownloadReport::without_ffmpeg>("without_ffmpeg",
                                                                     Within::Report),
    item_member<&QueueItem::report, &DownloadReport::list, &ListProgress::item>("item",
                                                                                Within::Report),
    item_member<&QueueItem::report, &DownloadReport::list, &ListProgress::count>("count",
                                                                                 Within::Report),
    item_member<&QueueItem::report, &DownloadReport::list, &ListProgress::videos>("videos",
                                                                                  Within::Report),
    item_member<&QueueItem::report, &DownloadReport::list, &ListProgress::failed>("failed",
                                                                                  Within::Report),
    item_member<&QueueItem::report, &DownloadReport::list, &ListProgress::recorded>("recorded",
                                                                                    Within::Report),
};

// One member of object into item; false when it holds the wrong kind.
bool read_member(const json& object, const ItemMember& member, QueueItem& item) {
    const std::string name(member.name);
    if (member.text) return read_text(object, name.c_str(), member.text.in(item));
    if (member.flag) return read_flag(object, name.c_str(), member.flag.in(item));
    if (member.count) return read_count(object, name.c_str(), member.count.in(item));
    // The job's own failure: a code and its details, or, as the previous version kept it, words.
    Failure& failure = member.failure.in(item);
    const auto it = object.find(name);
    // A null counts as absent here. The older words then become the reason of a Text failure, so
    // the rest of the program sees one form of failure whichever form was stored.
    if (it == object.end() || it->is_null()) {
        failure.code = FailureCode::Text;
        return read_text(object, "outcome", failure.reason);
    }
    return read_failure(*it, failure);
}

// An item's fields, in the form both the journal's records and the earlier document share.
std::optional<QueueItem> item_from_json(const json& entry, const SettingsByIndex& settings) {
    // One bad member rejects the whole item, so a caller gets a complete item or nothing. The id
    // is not taken from the entry: the returned item still has id 0, and the journal's reader uses
    // the recorded number only to tell which records belong together.
    if (!entry.is_object()) return std::nullopt;
    QueueItem item;
    std::string state;
    if (!read_text(entry, "url", item.url) || item.url.empty() ||
        !read_text(entry, "state", state) || !read_choice(entry, item.choice))
        return std::nullopt;
    if (state == "waiting" || state.empty())
        item.state = ItemState::Waiting;
    else if (state == "failed")
        item.state = ItemState::Failed;
    else if (state == "cancelled")
        item.state = ItemState::Cancelled;
    else
        return std::nullopt;
    const auto report = entry.find("report");
    if (report != entry.end() && !report->is_object()) return std::nullopt;
    // An entry without a report leaves those members at their defaults and is still good. Members
    // are looked up by name, so the table's order matters to the written text and not to reading.
    for (const ItemMember& member : kItemMembers) {
        if (member.within == Within::Report && report == entry.end()) continue;
        if (!read_member(member.within == Within::Report ? *report : entry, member, item))
            return std::nullopt;
    }
    // The item shares the settings object already read instead of copying it. A number that is
    // missing or names no settings rejects the item, because QueueItem::settings must never be
    // null.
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
            // Items refer to settings by their place in this array, so the index moves on past an
            // unreadable entry too. With a good, a bad and a good entry the map holds 0 and 2; an
            // item that names 1 is skipped and counted as well, while one that names 2 still finds
            // its own.
            std::uint64_t index = 0;
            for (const json& entry : *stored) {
                if (auto read = settings_of_values(entry))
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

const char* state_name(ItemState state) {
    // Done and AlreadyThere would also come out as waiting, but is_stored keeps finished items
    // from getting this far.
    switch (state) {
        case ItemState::Failed:
            return "failed";
        case ItemState::Cancelled:
            return "cancelled";
        default:
            return "waiting";  // a running item starts again next time
    }
}

// A failure as an object of its code and details, and what led to it.
void append_failure(std::string& line, const Failure& failure) {
    line += "{\"code\":";
    append_json_string(line, failure_code_name(failure.code));
    append_member(line, "subject", failure.subject, kMaxStoredText);
    append_member(line, "reason", failure.reason, kMaxStoredText);
    if (!failure.detail.empty()) append_member(line, "detail", failure.detail, kMaxStoredText);
    // Only the first cause is written, which matches the single one that read_failure puts back.
    if (!failure.cause.empty()) {
        line += ",\"cause\":";
        append_failure(line, failure.cause.front());
    }
    line += '}';
}

// One member of the item, when it is written, after the record's first.
void append_item_member(std::string& line, const ItemMember& member, const QueueItem& item) {
    if (member.text) {
        const std::string& text = member.text.of(item);
        if (member.written != Written::Always && text.empty()) return;
        if (member.written == Written::Whole && text.size() > kMaxStoredText) return;
        return append_member(line, member.name, text, kMaxStoredText);
    }
    if (member.flag) return append_flag(line, member.name, member.flag.of(item));
    if (member.count) return append_number(line, member.name, member.count.of(item));
    line += ",\"";
    line += member.name;
    line += "\":";
    append_failure(line, member.failure.of(item));
}

// One item's record, with its line feed.
std::string record_line(const QueueItem& item, std::uint64_t settings) {
    // The id opens the record, so every later member can begin with a comma. A failed item reads
    // {"item":7,"url":...,"settings":0,"state":"failed",...,"report":{...}}. Equal items must give
    // equal text, since QueueStore::update compares lines to find out whether anything changed.
    std::string line = "{\"item\":" + std::to_string(item.id);
    append_member(line, "url", item.url, kMaxStoredUrl);
    append_number(line, "settings", settings);
    line += ",\"state\":\"";
    line += state_name(item.state);
    line += '"';
    append_choice(line, item.choice);
    std::string report;
    // A waiting or running item is written without a report, so figures that change while it runs
    // do not alter its line and cause no new record.
    const bool reported = item.state == ItemState::Failed || item.state == ItemState::Cancelled;
    for (const ItemMember& member : kItemMembers) {
        if (member.within == Within::Record)
            append_item_member(line, member, item);
        else if (reported)
            append_item_member(report, member, item);
    }
    if (!report.empty()) {
        line += ",\"report\":{";
        line += std::string_view(report).substr(1);  // past the first member's comma
        line += '}';
    }
    line += "}\n";
    return line;
}

// Failed and cancelled items stay, so that they can be retried after a restart. A URL over the
// limit keeps its item out altogether, because a link cut short would name something else.
bool is_stored(const QueueItem& item) {
    return !item.finished() && item.url.size() <= kMaxStoredUrl;
}

}  // namespace

ParsedQueue read_queue_text(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // The earlier form: one document, written with line feeds between its members (so its first
    // line is no record).
    const std::string_view first_line = text.substr(0, text.find('\n'));
    // A journal's first line is an object without "items", so the parse of the whole text is
    // skipped for it. An indented document begins with a lone brace, which does not parse, and a
    // document on one line shows its "items" at once; both go on to the full parse. A journal with
    // a damaged first line goes there too, fails as one document and is then read line by line.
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
    parsed.skipped = read_journal_lines(text, kMaxQueueDepth, [&](const json& record) {
        // Item records carry a "settings" number as well, so a settings record is known by having
        // "values" and no "item". If its values cannot be read the line counts as skipped, and so
        // does each item that names the number, unless an earlier record had already defined it.
        if (const auto index = read_number(record, "settings");
            index && record.contains("values") && !record.contains("item")) {
            auto values = settings_of_values(record.at("values"));
            if (!values) return false;
            settings.insert_or_assign(*index, std::move(values));
            return true;
        }
        if (const auto id = read_number(record, "item")) {
            // Read before the map is touched: a record that fails leaves the item's earlier
            // version in place.
            auto item = item_from_json(record, settings);
            if (!item) return false;
            // A further record of a known id replaces the item where it stands, so an update does
            // not move it in the queue. Puts of 5, 8 and 5 again give 5 then 8, with 5 in its
            // newer form.
            const auto [place, added] = at.try_emplace(*id, items.size());
            if (added)
                items.emplace_back(std::move(*item));
            else
                items[place->second] = std::move(*item);
            return true;
        }
        if (const auto gone = read_number(record, "remove")) {
            // The place is emptied, not erased, because the indexes in at for later items must
            // stay right. Forgetting the id means that a later put of it joins at the end.
            // Removing an unknown id is no error and is not counted as skipped.
            if (const auto place = at.find(*gone); place != at.end()) {
                items[place->second].reset();
                at.erase(place);
            }
            return true;
        }
        return false;
    });
    for (auto& item : items)
        if (item) parsed.items.push_back(std::move(*item));
    return parsed;
}

std::optional<std::vector<QueueItem>> parse_queue(std::string_view text) {
    ParsedQueue parsed = read_queue_text(text);
    // All or nothing: a single skipped entry refuses the text, where load_queue would keep the
    // readable rest.
    if (parsed.skipped > 0) return std::nullopt;
    return std::move(parsed.items);
}

LoadedQueue load_queue(const std::filesystem::path& file) {
    LoadedQueue loaded;
    std::error_code error;
    // With no file there is an empty queue and nothing to report, as on a first start.
    if (!std::filesystem::is_regular_file(file, error)) return loaded;
    const auto bytes = read_file_capped(file, kMaxQueueFileSize);
    if (bytes) {
        ParsedQueue parsed = read_queue_text(*bytes);
        loaded.items = std::move(parsed.items);
        loaded.skipped = parsed.skipped;
        // Returning here leaves a fully read file where it is. Reaching set_aside means that the
        // file could not be read within the size limit, and then items is empty, or that some
        // entries were skipped, and then the good ones are returned while the file with the bad
        // ones is set aside.
        if (parsed.skipped == 0) return loaded;
    }
    SetAside aside = set_aside(file);
    loaded.bad_file = std::move(aside.bad_file);
    loaded.keep_error = std::move(aside.error);
    return loaded;
}

std::string rejected_queue_text(Language language, const LoadedQueue& loaded) {
    const std::string bad_file = loaded.bad_file ? path_to_utf8(*loaded.bad_file) : std::string();
    // Whether any item survived picks between "entries left out" and "the queue was set aside";
    // keep_error then picks the variant for a file that could not be kept.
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
        // Settings are told apart by address, so items sharing one object share one line, while
        // equal values in two objects get two. The size is taken before the insertion: items with
        // settings A, A and B get the numbers 0, 0 and 1.
        const auto [at, added] = index.try_emplace(item.settings.get(), index.size());
        if (added) settings += settings_line(at->second, *item.settings);
        records += record_line(item, at->second);
    }
    return settings + records;
}

std::expected<void, std::string> save_queue(const std::vector<QueueItem>& items,
                                            const std::filesystem::path& file) {
    // A bare file name has no parent, and there is no folder to create for it.
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error));
    }
    return write_file_atomically(file, serialize_queue(items));
}

QueueStore::QueueStore(std::filesystem::path file) {
    std::error_code unknown;
    // The path is moved into the writer at the end, so everything asked of the file comes before
    // that. A file that holds something makes the first commit write it anew, because this store
    // has no record of the ids and settings numbers already in it.
    file_made_ = std::filesystem::exists(file, unknown);
    // An empty file is already what an empty queue writes: records go after it, and a start
    // with nothing kept writes nothing.
    fresh_wanted_ = !file_made_ || std::filesystem::file_size(file, unknown) != 0 || unknown;
    writer_ = std::make_unique<JournalWriter>(std::move(file));
}

// A store made this way has no writer. Each operation checks for that and does nothing, so callers
// need no separate case for a queue that is not kept.
QueueStore::QueueStore() = default;
QueueStore::QueueStore(QueueStore&&) noexcept = default;
QueueStore& QueueStore::operator=(QueueStore&&) noexcept = default;

QueueStore::~QueueStore() {
    // Records told but not committed still go: they extend the file as it is.
    if (writer_ && file_made_ && !pending_.empty() && !fresh_wanted_)
        writer_->hand_over(false, std::move(pending_));
}

std::uint64_t QueueStore::settings_index(const std::shared_ptr<const Settings>& settings,
                                         std::string& out) {
    // The address is the key, and the entry also holds the shared pointer, so the object cannot be
    // freed and its address reused by other settings while the entry lives. The line is added to
    // out the first time only; later items get just the number.
    const auto [at, added] = settings_.try_emplace(settings.get());
    if (added) {
        at->second.settings = settings;
        at->second.index = next_settings_index_++;
        at->second.line = settings_line(at->second.index, *settings);
        length_.live += at->second.line.size();
        out += at->second.line;
    }
    return at->second.index;
}

void QueueStore::update(const QueueItem& item) {
    if (!writer_) return;
    if (!is_stored(item)) return erase(item.id);
    // This must come before the item's own line goes into pending_, so that a new settings line
    // precedes the item that names it. Other settings bring another number, which changes the
    // item's line, so such a change is not missed by the comparison below.
    const std::uint64_t settings = settings_index(item.settings, pending_);
    std::string line = record_line(item, settings);
    Record& record = records_[item.id];
    if (record.line == line) return;
    // live follows the size of the lines that still count. With 300 bytes live, an old line of 120
    // and a new one of 150, it becomes 330. A new item has an empty old line and subtracts
    // nothing; the minimum keeps the unsigned number from wrapping below zero.
    length_.live += line.size();
    length_.live -= std::min<std::uint64_t>(length_.live, record.line.size());
    pending_ += line;
    record = {std::move(line), item.settings.get()};
}

void QueueStore::erase(ItemId id) {
    if (!writer_) return;
    const auto it = records_.find(id);
    // An item that was never put leaves no trace: a finished one that update sends here writes a
    // removal only if the journal has a line of it to cancel.
    if (it == records_.end()) return;
    length_.live -= std::min<std::uint64_t>(length_.live, it->second.line.size());
    records_.erase(it);
    pending_ += "{\"remove\":" + std::to_string(id) + "}\n";
}

// Builds the whole text from the queue in its present order and rebuilds both maps to match it.
// Records of items no longer in the queue drop out, and so do settings that no kept item uses,
// which erase leaves behind.
std::string QueueStore::fresh_file(const std::vector<QueueItem>& queue) {
    std::map<ItemId, Record> records;
    std::map<const Settings*, SettingsEntry> settings;
    std::string settings_text, items_text;
    left_out_ = 0;
    for (const QueueItem& item : queue) {
        if (!is_stored(item)) continue;
        // The settings line is taken from the entry further down, where it is known whether this
        // text needs it, so the copy put here is thrown away.
        std::string unused;
        const std::uint64_t index = settings_index(item.settings, unused);
        auto known = records_.find(item.id);
        // A known line is reused as it stands, not made again, so a change to an item must have
        // gone through update to appear here. Moving it out is fine because records_ is replaced
        // as a whole at the end.
        Record record = known != records_.end()
                            ? std::move(known->second)
                            : Record{record_line(item, index), item.settings.get()};
        const bool new_settings = !settings.contains(item.settings.get());
        const SettingsEntry& entry = settings_.at(item.settings.get());
        const std::string_view line = new_settings ? std::string_view(entry.line) : "";
        // Never longer than the reader takes: what does not fit is not kept.
        if (settings_text.size() + items_text.size() + line.size() + record.line.size() >
            kMaxQueueFileSize) {
            // The loop goes on, since a shorter record further down may still fit. The item left
            // out also loses its entry in records_, so its next update is treated as a first one
            // and written in full.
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
    // From here on the maps describe exactly what the returned text holds, and later lines can
    // refer to its settings numbers without repeating the settings.
    records_ = std::move(records);
    settings_ = std::move(settings);
    return settings_text + items_text;
}

void QueueStore::commit(const std::vector<QueueItem>& queue) {
    if (!writer_) return;
    // The writer can ask for a whole file too; the wish is taken over before the early return, so
    // that it is met even when no record is pending.
    if (writer_->take_fresh_needed()) fresh_wanted_ = true;
    if (pending_.empty() && !fresh_wanted_) return;
    // Nothing to keep and nothing kept before: no file is made beside the program.
    if (!file_made_ && records_.empty()) {
        // An item added and removed before the first commit ends here. Its settings may stay in
        // settings_ though their line is dropped, which does no harm: fresh_wanted_ is still set,
        // so the first real write goes through fresh_file and includes them.
        pending_.clear();
        return;
    }
    file_made_ = true;
    // fresh_file is passed as a callback, so the text of the whole queue is built only if it is
    // asked for.
    hand_over_pending(*writer_, length_, pending_, fresh_wanted_, kMaxQueueFileSize,
                      [&] { return fresh_file(queue); });
}

void QueueStore::wait() const {
    if (writer_) writer_->wait();
}

std::optional<std::string> QueueStore::error() const {
    return writer_ ? writer_->error() : std::nullopt;
}

QueueWrites QueueStore::writes() const {
    return writer_ ? writer_->writes() : QueueWrites{};
}

}  // namespace korvane
