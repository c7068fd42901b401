// What yt-dlp told about a link before anything is downloaded: the card's fields and the
// format table the quality list is made from. Plain data, filled by yt_dlp/probe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace korvane {

// One row of yt-dlp's format table, as far as the sizes need it.
struct ProbeFormat {
    std::string id;
    std::string ext;
    std::string vcodec;  // "none" when it carries no picture; empty when yt-dlp does not know
    std::string acodec;  // "none" when it carries no sound; empty when yt-dlp does not know
    std::string protocol;
    std::optional<std::uint32_t> height{};  // the smaller side when both are known, as yt-dlp's res
    std::optional<double> filesize{};       // bytes, exact
    std::optional<double> filesize_approx{};  // bytes, yt-dlp's own estimate
    std::optional<double> tbr{};              // kbit/s, video and audio together
    std::optional<double> abr{};              // kbit/s of the sound
    // For the table of exact streams.
    std::optional<std::uint32_t> width{};
    std::optional<double> fps{};
    std::string note{};  // yt-dlp's format_note: "DASH video", "medium"

    bool has_video() const { return vcodec != "none"; }
    bool has_audio() const { return acodec != "none"; }
    bool audio_only() const { return vcodec == "none" && acodec != "none"; }
    bool operator==(const ProbeFormat&) const = default;
};

// One entry of a list as yt-dlp's flat list gives it.
struct ProbeEntry {
    std::string title;
    std::optional<double> duration{};  // seconds
    bool operator==(const ProbeEntry&) const = default;
};

// One chapter of a video, in seconds.
struct ProbeChapter {
    double start = 0;
    double end = 0;
    std::string title;
    bool operator==(const ProbeChapter&) const = default;
};

struct ProbeResult {
    std::string title;
    std::string uploader;
    std::string thumbnail;             // the URL of the largest picture; empty when there is none
    std::optional<double> duration{};  // seconds
    bool is_list = false;
    std::optional<std::uint32_t> list_count{};  // items of a list, when known
    std::vector<ProbeFormat> formats;
    std::size_t formats_left_out = 0;  // rows of yt-dlp's table past the most that is read
    // Subtitle languages by yt-dlp's codes ("en", "pt-BR"), sorted: those the source itself
    // has, and those the site makes by speech recognition (often also translated into many).
    std::vector<std::string> subtitle_languages;
    std::vector<std::string> caption_languages;
    std::string language;                // the video's own language, when the site tells it
    std::vector<ProbeEntry> entries;     // of a list, in its order
    std::vector<ProbeChapter> chapters;  // of a video, in order
    std::string live_status;  // yt-dlp's: "is_live", "is_upcoming", "was_live"; empty: unknown

    bool operator==(const ProbeResult&) const = default;
};

// A file as it was when looked at: the same path, size and change time stand for the same file.
struct FileStamp {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path; nullopt when it cannot be looked at.
inline std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp{.path = std::filesystem::absolute(path, error)};
    if (error) return std::nullopt;
    stamp.size = std::filesystem::file_size(stamp.path, error);
    if (error) return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(stamp.path, error);
    if (error) return std::nullopt;
    return stamp;
}

// yt-dlp's whole answer about a link (its JSON document as printed, every format and field,
// not the card's reading of it), kept so that a download can start from it instead of reading
// the page again.
struct ProbeAnswer {
    std::string url;                              // the link asked about, trimmed
    std::string info_json;                        // one line
    FileStamp yt_dlp;                             // the yt-dlp that answered
    std::chrono::steady_clock::time_point asked;  // when it began to read the page
};

}  // namespace korvane
