// What the user chose of a link beyond its format and quality: some items of a list, parts of
// a video, its chapters as files, exact streams, a live stream from its start, a video not yet
// started waited for. Carried by the queue item; turned into yt-dlp's arguments here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/probe_result.h"
#include "download/format_selector.h"

namespace korvane {

// A span of the video in seconds, from < to.
struct TimeSpan {
    double from = 0;
    double to = 0;
    bool operator==(const TimeSpan&) const = default;
};

// What the container makes of exactly chosen streams.
enum class StreamFit : std::uint8_t {
    Kept,       // the container holds them as served
    Remuxed,    // copied into the container
    ReEncoded,  // the container cannot hold them
};

// The most parts of one video and the longest list of items a choice holds.
inline constexpr std::size_t kMaxParts = 32;
inline constexpr std::size_t kMaxListItemsText = 4096;

struct ItemChoice {
    std::string list_items;         // yt-dlp's --playlist-items, "1-3,5"; empty: every item
    std::uint32_t list_chosen = 0;  // how many of the list's entries list_items names
    std::uint32_t list_count = 0;   // the list's entries when they were chosen
    std::vector<TimeSpan> parts;    // only these spans, each a file of its own
    bool cut_exactly = false;       // keyframes forced at the cuts (re-encodes around them)
    bool split_chapters = false;    // each chapter also a file of its own
    std::string video_stream;       // a format id of the link's table: video, or muxed alone
    std::string audio_stream;       // a format id of the link's table; empty with a muxed one
    StreamFit stream_fit = StreamFit::Kept;
    bool live_from_start = false;  // a live stream taken from its start
    bool wait_for_video = false;   // a video that has not started yet is waited for

    bool empty() const { return *this == ItemChoice{}; }
    bool operator==(const ItemChoice&) const = default;
};

// "1-5, 8, 12-" read against a list of count entries: the 1-based indexes named, sorted, each
// once; "12-" runs to the end. nullopt when the text is not such a list or names none.
std::optional<std::vector<std::uint32_t>> parse_item_ranges(std::string_view text,
                                                            std::uint32_t count);
// Sorted 1-based indexes as the shortest such text: {1,2,3,5} -> "1-3,5".
std::string item_ranges_text(const std::vector<std::uint32_t>& indexes);

// "1:02:03.5", "2:15", "75", "0.5": seconds; nullopt for anything else.
std::optional<double> parse_clock(std::string_view text);

// A format id korvane passes to yt-dlp: 1 to 64 letters, digits and "-_.", starting with a
// letter or digit, so that it can never read as a selector's syntax or an option.
bool is_plain_format_id(std::string_view id);

// Whether the choice holds only what korvane accepts: format ids plain and in formats (when
// given), parts within bounds and ordered, a list's items in yt-dlp's range syntax.
bool is_valid_choice(const ItemChoice& choice, const std::vector<ProbeFormat>* formats = nullptr);

// What container makes of the streams video (and audio) of formats; Kept for a container
// kOfferedFormats does not name.
StreamFit stream_fit(const ProbeFormat& video, const ProbeFormat* audio,
                     std::string_view container);

// yt-dlp's format options for exact streams: those ids, merged into the container and kept,
// remuxed or re-encoded as the container needs (the sound alone taken out for mp3 and m4a).
FormatRequest exact_stream_request(const ItemChoice& choice, std::string_view container,
                                   bool with_ffmpeg);

// yt-dlp's options for the choice (the list's items, parts and their cut, chapters, live).
std::vector<std::string> choice_arguments(const ItemChoice& choice);

// The output template with the part in the file's name: "Title (0-00-10 - 0-00-45).mp4".
std::string part_output_template(std::string_view output_template);
// The name of each chapter's file, beside the whole.
inline constexpr std::string_view kChapterOutputTemplate =
    "%(title)s - %(section_number)03d %(section_title)s.%(ext)s";

}  // namespace korvane
