// Reading yt-dlp's output: bytes to lines, lines to the job's typed events.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"
#include "common/text.h"
#include "yt_dlp/line_splitter.h"
#include "yt_dlp/playlist_tally.h"

namespace korvane {

inline constexpr std::size_t kOutputReadSize = 4096;
// Progress events of one stream are at least this far apart, so a fast stream cannot flood the UI.
inline constexpr std::chrono::milliseconds kProgressSpacing{100};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// What the reader of one run has seen so far, and where its events go.
struct OutputReaderState {
    JobEventSender* events = nullptr;
    MonotonicClock now;
    std::chrono::steady_clock::time_point last_progress;
    PlaylistTally playlist;          // of a link to a list
    bool split_streams = false;      // the format being fetched is video and audio apart
    std::uint32_t destinations = 0;  // files begun since the format was chosen
    std::string last_destination;    // the file yt-dlp fetched last, as it named it
    std::string final_file;          // where the last file ended up after every step, as named
    // Files this run fetched that are of no use: a video whose sound was asked for and that has
    // none. The job removes them at its end, as yt-dlp leaves them.
    std::vector<std::string> useless_files;
};

// The state of a reader starting now.
OutputReaderState make_output_reader_state(JobEventSender& events,
                                           MonotonicClock now = std::chrono::steady_clock::now);

// Turns one of yt-dlp's lines, taken in the order yt-dlp wrote them, into events: every
// non-blank line (trailing white space trimmed) as a Log, marked as a warning or an error; a
// list's lines as ListChanged; an error's reason as Failure; a change of stage; and a
// percentage as Progress unless one was sent less than kProgressSpacing ago (a completed one
// always goes). Failed sends are ignored.
void handle_output_line(std::string_view line, OutputReaderState& state);

// "[download] Downloading item 3 of 20", as yt-dlp writes it before each item of a list.
struct PlaylistItem {
    std::uint32_t item = 0;   // from 1
    std::uint32_t count = 0;  // items in the list
};
std::optional<PlaylistItem> playlist_item_line(std::string_view line);

}  // namespace korvane
