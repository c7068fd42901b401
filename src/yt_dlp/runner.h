// Runs yt-dlp to its end: its output line by line, each line with the stream it came from; a
// stop, and yt-dlp's own end, end its whole process tree.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancel.h"
#include "yt_dlp/line_splitter.h"
#include "yt_dlp/output_stream.h"

namespace korvane {

// How often the runner looks for yt-dlp's end while it runs. A stop is seen at once.
inline constexpr std::chrono::milliseconds kRunnerPollInterval{50};

// Called on the runner's reader thread for every line, with its stream: each stream's lines in
// the order yt-dlp wrote them, the two streams' in the order they reached the reader, which
// reads both as their bytes arrive (no order between two pipes is certain beyond that). Decoded by
// LineSplitter (CR and LF end a line; empty lines skipped; a line over the run's bound cut, with a
// note). Not trimmed.
using OutputLineHandler = std::function<void(std::string_view line, OutputStream stream)>;

// After yt-dlp's exit, how long what is still in its pipes may take to arrive before the rest
// of its tree is ended.
inline constexpr std::chrono::milliseconds kDrainGrace{300};

// Starts program with args and blocks until it has ended and its output is read, every line
// handed to on_line. Once the process has exited, what it started gets kDrainGrace to let go of
// the pipes, then the rest of its tree is ended as a stop ends it, after a success as after a
// failure: the outcome is the process's own exit status, and nothing it started outlives the
// run. A stop (also one requested before the call) ends the process and everything it started
// and gives the error Cancelled within a fraction of a second, whatever state the processes
// are in: nothing left holding a pipe keeps the run waiting then. Other errors: "Failed to
// start yt-dlp: <OS text>", "yt-dlp exited with exit code N" (or "signal N (NAME)"), "yt-dlp
// did not finish: <OS text>". Should on_line throw, the rest of both streams is read and
// dropped, so that yt-dlp never blocks on a full pipe. yt-dlp runs in working_directory, or in
// ours when that is empty. A line keeps at most max_line_bytes (see LineSplitter).
Cancellable<> run_yt_dlp(const std::filesystem::path& program, std::vector<std::string> args,
                         std::stop_token stop, const OutputLineHandler& on_line,
                         const std::filesystem::path& working_directory = {},
                         std::size_t max_line_bytes = kMaxLineBytes);

}  // namespace korvane
