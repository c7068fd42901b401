// The reader of one of yt-dlp's output streams: bytes to lines, lines to log and progress events.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "common/download_event.h"
#include "common/text.h"
#include "platform/process.h"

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

// Where one reader's lines go, and when it last sent a progress event.
struct OutputReaderState {
    DownloadEventSender events;
    MonotonicClock now;
    std::chrono::steady_clock::time_point last_progress;
};

// The state of a reader starting now.
OutputReaderState make_output_reader_state(DownloadEventSender events,
                                           MonotonicClock now = std::chrono::steady_clock::now);

// Trims trailing white space; a non-blank line becomes a Log event, and its percentage a
// Progress event unless this reader sent one less than kProgressSpacing ago. Failed sends are
// ignored: the stream is still read to its end.
void handle_output_line(std::string_view line, OutputReaderState& state);

// Reads the pipe to its end (or to a read error) in kOutputReadSize pieces; each line goes to
// handle_output_line.
void read_output_stream(PipeReader pipe, DownloadEventSender events,
                        MonotonicClock now = std::chrono::steady_clock::now);

}  // namespace korvane
