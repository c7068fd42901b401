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
#include "yt_dlp/playlist_tally.h"

namespace korvane {

inline constexpr std::size_t kOutputReadSize = 4096;
// Progress events of one stream are at least this far apart, so a fast stream cannot flood the UI.
inline constexpr std::chrono::milliseconds kProgressSpacing{100};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Splits a byte stream into lines: CR and LF both end a line and empty lines are skipped. A
// line's bytes are decoded when it ends (valid UTF-8 as UTF-8, any other byte as U+0080..U+00FF),
// so a character split across two reads stays whole.
class LineSplitter {
  public:
    // Calls on_line(std::string_view) for every line that bytes completes.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        if (bytes.empty()) return;
        // memchr for each terminator, each searched again only once passed: lines are short
        // and reads are 4096 bytes, so a search per byte or per line would dominate.
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const char* next_lf = find_or_end(begin, end, '\n');
        const char* next_cr = find_or_end(begin, end, '\r');
        const char* line = begin;
        for (;;) {
            const char* stop = std::min(next_lf, next_cr);
            if (stop == end) break;
            const std::string_view raw(line, static_cast<std::size_t>(stop - line));
            if (pending_.empty()) {
                emit(raw, on_line);  // the common case: no copy of the raw bytes
            } else {
                pending_.append(raw);
                emit(pending_, on_line);
                pending_.clear();  // keeps its capacity for the next long line
            }
            line = stop + 1;
            if (next_lf == stop) next_lf = find_or_end(line, end, '\n');
            if (next_cr == stop) next_cr = find_or_end(line, end, '\r');
        }
        pending_.append(line, static_cast<std::size_t>(end - line));
    }

    // The unfinished line at the end of the stream, if any.
    template <typename OnLine>
    void finish(OnLine&& on_line) {
        emit(pending_, on_line);
        pending_.clear();
    }

  private:
    static const char* find_or_end(const char* from, const char* end, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }

    template <typename OnLine>
    void emit(std::string_view raw, OnLine& on_line) {
        if (raw.empty()) return;
        text_.clear();
        append_bytes_as_text(text_, raw);
        on_line(std::string_view(text_));
    }

    std::string pending_;  // raw bytes of the line not yet ended
    std::string text_;     // the decoded line being handed out
};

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
