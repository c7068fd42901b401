// Reading yt-dlp's output: bytes to lines, lines to the job's typed events.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"
#include "common/text.h"
#include "yt_dlp/output_stream.h"
#include "yt_dlp/report_lines.h"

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

// Where a link to a list has got to, from the reports of this run alone: the item under way as
// yt-dlp's reports place it, the items that landed and the errors yt-dlp reported.
class ListTally {
  public:
    // A report placed at place; true when it is the next item (nothing for a report of an item
    // already passed, which yt-dlp may write late).
    bool take_place(const ListPlace& place);
    // The item at place has landed; each counts once.
    void item_landed(const ListPlace& place);
    // yt-dlp reported an error: each error stands for an item that failed.
    void count_error() { ++errors_; }
    bool is_list() const { return place_.has_value(); }
    ListProgress progress() const;

  private:
    std::optional<ListPlace> place_;   // the item under way
    std::optional<ListPlace> landed_;  // the last item that landed
    std::uint32_t landed_count_ = 0;
    std::uint32_t errors_ = 0;
};

// What the reader of one run has seen so far, and where its events go.
struct OutputReaderState {
    JobEventSender* events = nullptr;
    MonotonicClock now;
    std::chrono::steady_clock::time_point last_progress;
    std::string mark;              // this run's: a line that starts otherwise is only logged
    std::filesystem::path folder;  // where yt-dlp runs; a file named outside it is left alone
    std::string container;         // what korvane asked the file to become, as Converting names it
    ListTally list;                // of a link to a list
    std::string title;             // the title of the item under way, from its reports
    std::string file;              // the file being fetched, as yt-dlp named it
    bool item_fetched = false;     // bytes of the item under way arrived in this run
    bool item_merged = false;      // FFmpeg merged the item under way's streams
    std::string converted_from;    // the file a converter of the item under way started on
    std::string final_file;        // where the last item ended up after every step
    // Files this run fetched, inside the folder, that were not there when their download began:
    // the only ones korvane may remove.
    std::vector<std::string> fetched_files;
    // Of those, files of no use: a video whose sound was asked for and that has none. The job
    // removes them at its end, as yt-dlp leaves them.
    std::vector<std::string> useless_files;
};

// The state of a reader of a run marked with mark, running in folder, starting now.
OutputReaderState make_output_reader_state(JobEventSender& events, std::string mark,
                                           std::filesystem::path folder,
                                           MonotonicClock now = std::chrono::steady_clock::now);

// Turns one of yt-dlp's lines, taken in the order yt-dlp wrote them, into events. Every
// non-blank line (trailing white space trimmed) is logged; this run's reports (stdout) are
// logged in yt-dlp's words and are the only lines whose facts count: progress (at most one per
// kProgressSpacing, the end of a file always), the stage, the item of a list, the file written.
// An error's reason comes only from stderr, where yt-dlp reports its errors and no page text
// is written among them. Failed sends are ignored.
void handle_output_line(std::string_view line, OutputStream stream, OutputReaderState& state);

// Whether name, as yt-dlp named a file, lies inside folder: relative, without "..", and not
// through a symbolic link; the path then.
std::optional<std::filesystem::path> file_inside(const std::filesystem::path& folder,
                                                 std::string_view name);

}  // namespace korvane
