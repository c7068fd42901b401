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
#include <unordered_set>
#include <vector>

#include "common/job.h"
#include "common/text.h"
#include "yt_dlp/line_splitter.h"
#include "yt_dlp/output_stream.h"
#include "yt_dlp/report_lines.h"

namespace korvane {

inline constexpr std::size_t kOutputReadSize = 4096;
// Progress events of one stream are at least this far apart, so a fast stream cannot flood the UI.
inline constexpr std::chrono::milliseconds kProgressSpacing{100};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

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
    // yt-dlp has gone through a list of entries (a list inside it is one of them): those that
    // neither landed nor failed were in its download archive.
    void list_ended(std::uint32_t entries);
    // A single video that yt-dlp's archive had: nothing was fetched and nothing failed.
    void single_recorded() { single_recorded_ = true; }
    bool is_list() const { return place_.has_value() || lists_ended_ > 0; }
    ListProgress progress() const;

  private:
    std::optional<ListPlace> place_;   // the item under way
    std::optional<ListPlace> landed_;  // the last item that landed
    std::uint32_t landed_count_ = 0;
    std::uint32_t errors_ = 0;
    std::uint32_t lists_ended_ = 0;
    std::uint64_t entries_ = 0;  // of every list ended
    bool single_recorded_ = false;
};

// What the reader of one run has seen so far, and where its events go.
struct OutputReaderState {
    JobEventSender* events = nullptr;
    MonotonicClock now;
    std::chrono::steady_clock::time_point last_progress;
    std::string mark;              // this run's: a line that starts otherwise is only logged
    std::filesystem::path folder;  // where yt-dlp runs; a file named outside it is left alone
    // The names in folder before the run (see names_in_folder); nullopt: not known, so every
    // file counts as there before.
    std::optional<std::unordered_set<std::string>> there_before;
    std::string container;       // what korvane asked the file to become, as Converting names it
    ListTally list;              // of a link to a list
    std::string title;           // the title of the item under way, from its reports
    std::string file;            // the file being fetched, as yt-dlp named it
    bool item_fetched = false;   // bytes of the item under way arrived in this run
    bool item_merged = false;    // FFmpeg merged the item under way's streams
    std::string converted_from;  // the file a converter of the item under way started on
    std::string final_file;      // where the last item ended up after every step
    // Files this run fetched, inside the folder, that were not there when their download began:
    // the only ones korvane may remove; each with the number of its item in this run.
    struct FetchedFile {
        std::string name;
        std::uint32_t item = 0;
    };
    std::vector<FetchedFile> fetched_files;
    std::uint32_t item_number = 0;          // items begun so far, less one
    std::vector<FetchedFile> landed_files;  // where items ended up, with their numbers
    bool sound_missing = false;   // yt-dlp said that a file it was to take the sound from has none
    std::string telling_warning;  // the last warning that tells why a later error came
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

// After a run with yt-dlp's download archive: the list end reports it wrote to a file of its
// own (list_ends, this run's marked lines; any other line counts for nothing), and, of a link to
// one video that succeeded without a single step, that the archive had it. The list's counts
// then go out again.
void finish_archive_run(std::string_view list_ends, bool succeeded, OutputReaderState& state);

// Files of no use that the run left: once yt-dlp has said that a file it was to take the sound
// from has none, what it fetched for items that did not end up as the container asked for (it
// goes on after that error and leaves the video). Known only at the run's end, whatever order
// the two streams' lines arrived in.
std::vector<std::string> useless_files(const OutputReaderState& state);

// The names of what folder holds (not below it), as UTF-8; nullopt when it cannot be listed or
// holds more than a bound. Taken before a run, so that a file named later can be told apart
// from one that was there: the reader may read yt-dlp's reports late, after the file is made.
std::optional<std::unordered_set<std::string>> names_in_folder(const std::filesystem::path& folder);

// Whether name, as yt-dlp named a file, lies inside folder: relative, without "..", and not
// through a symbolic link; the path then.
std::optional<std::filesystem::path> file_inside(const std::filesystem::path& folder,
                                                 std::string_view name);

}  // namespace korvane
