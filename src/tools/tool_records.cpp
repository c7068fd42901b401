/*
 * Keeps the tool records on disk as one JSON object and makes the stamps and hashes that go into
 * them. Loading is lenient: an unreadable or malformed file gives an empty map, and a bad record
 * is skipped alone. Saving leaves out empty texts, which loading reads back as empty.
 */
#include "tools/tool_records.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/mapped_file.h"
#include "platform/sha256.h"
#include "settings/config.h"

namespace korvane {

namespace {

using json = nlohmann::json;

// tools.json is small: a dozen records of a few short texts.
constexpr std::uintmax_t kMaxRecordsBytes = 64 << 10;
// Counts the records accepted while loading; skipped ones do not use it up.
constexpr std::size_t kMaxRecords = 64;
constexpr std::size_t kMaxText = 256;

// Empty for a missing, non-text or overlong value, so the rest of the record still counts. A text
// of 256 bytes is kept, one of 257 dropped whole.
std::string text_of(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return {};
    std::string text = it->get<std::string>();
    return text.size() > kMaxText ? std::string() : text;
}

}  // namespace

// Both halves must be had, since a size alone could not show that the file is unchanged.
std::optional<RecordedStamp> recorded_stamp(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    const std::int64_t ticks = time.time_since_epoch().count();
    return RecordedStamp{size, ticks};
}

std::expected<std::string, std::string> file_sha256(const std::filesystem::path& path) {
    std::error_code error;
    // A file without bytes cannot be mapped on the usual systems, so it is hashed as empty text.
    // On an error file_size returns a huge value, not 0, and the mapping below reports the
    // failure.
    if (std::filesystem::file_size(path, error) == 0 && !error) return sha256_hex({});
    const auto mapped = MappedFile::open(path);
    if (!mapped) return std::unexpected("cannot read " + path.string());
    return sha256_hex({static_cast<const char*>(mapped->data()), mapped->size()});
}

ToolRecords load_tool_records(const std::filesystem::path& dir) {
    ToolRecords records;
    const auto bytes = read_file_capped(dir / kRecordsFile, kMaxRecordsBytes);
    if (!bytes) return records;
    // With exceptions off, malformed text gives a discarded value, which is no object either.
    const json document = json::parse(*bytes, nullptr, false);
    if (!document.is_object()) return records;
    for (const auto& [name, value] : document.items()) {
        if (records.size() == kMaxRecords) break;
        if (!value.is_object() || name.size() > kMaxText) continue;  // one bad record skipped
        // Without a stamp nothing could tell whether the record still holds. A size must not be
        // negative, but a time may be, as the file clock's epoch can lie after it.
        const auto size = value.find("size");
        const auto time = value.find("time");
        if (size == value.end() || !size->is_number_unsigned() || time == value.end() ||
            !time->is_number_integer())
            continue;
        records[name] = {{size->get<std::uint64_t>(), time->get<std::int64_t>()},
                         text_of(value, "version"),
                         text_of(value, "release_sha256"),
                         text_of(value, "file_sha256"),
                         text_of(value, "channel")};
    }
    return records;
}

std::expected<void, std::string> save_tool_records(const std::filesystem::path& dir,
                                                   const ToolRecords& records) {
    json document = json::object();
    for (const auto& [name, record] : records) {
        json entry = {{"size", record.stamp.size}, {"time", record.stamp.time}};
        for (const auto& [key, value] : {std::pair{"version", &record.version},
                                         {"release_sha256", &record.release_sha256},
                                         {"file_sha256", &record.file_sha256},
                                         {"channel", &record.channel}})
            if (!value->empty()) entry[key] = *value;
        document[name] = std::move(entry);
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    return write_file_atomically(dir / kRecordsFile,
                                 document.dump(2, ' ', false, json::error_handler_t::replace));
}

}  // namespace korvane
