// What korvane knows of the tool files it put in place, kept in tools.json in the tool folder:
// each file's size and time (which say whether the rest still holds), its version, the release
// it came from and yt-dlp's channel.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvane {

// A file's size and last write time: when both are as kept, the file is the one described.
struct RecordedStamp {
    std::uint64_t size = 0;
    std::int64_t time = 0;  // the file clock's ticks
    bool operator==(const RecordedStamp&) const = default;
};

// nullopt when there is no file at path.
std::optional<RecordedStamp> recorded_stamp(const std::filesystem::path& path);

// The SHA-256 of a whole file in lower-case hex; the error says why it could not be read.
std::expected<std::string, std::string> file_sha256(const std::filesystem::path& path);

struct ToolRecord {
    RecordedStamp stamp;
    std::string version;         // as the tool answered; empty: it gave none
    std::string release_sha256;  // of the release asset it came from; empty: not known
    std::string file_sha256;     // of the file as it was put in place; empty: not known
    std::string channel;         // yt-dlp's, a word of kChannelNames; empty: not known
    bool operator==(const ToolRecord&) const = default;
};

// Keyed by the file's place in the tool folder: "yt-dlp", "previous/yt-dlp".
using ToolRecords = std::map<std::string, ToolRecord>;

// The folder of the kept copies, one previous version of each tool.
inline constexpr std::string_view kPreviousFolder = "previous";
// Where a new release waits until it has run.
inline constexpr std::string_view kIncomingFolder = "incoming";
// The records' file.
inline constexpr std::string_view kRecordsFile = "tools.json";

// What tools.json in dir holds; empty when it is missing or cannot be read (it is only a
// cache: nothing is lost but versions to ask again).
ToolRecords load_tool_records(const std::filesystem::path& dir);
// Replaces tools.json in dir atomically.
std::expected<void, std::string> save_tool_records(const std::filesystem::path& dir,
                                                   const ToolRecords& records);

}  // namespace korvane
