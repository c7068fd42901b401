// Runs yt-dlp to its end: its output line by line, in the order written; a stop ends its whole
// process tree.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancel.h"
#include "yt_dlp/output_stream.h"

namespace korvane {

// How often the runner looks for yt-dlp's end while it runs. A stop is seen at once.
inline constexpr std::chrono::milliseconds kRunnerPollInterval{50};

// Called on the runner's reader thread for every line, in the order yt-dlp wrote it (stdout and
// stderr merged), decoded by LineSplitter (CR and LF end a line; empty lines skipped). Not
// trimmed.
using OutputLineHandler = std::function<void(std::string_view line, OutputStream stream)>;

// Starts program with args and blocks until it has ended and its output is read to the end,
// every line handed to on_line. A stop (also one requested before the call, or once the process
// has ended while something it started still holds its output) ends the process and everything
// it started and gives the error Cancelled within a fraction of a second, whatever state the
// processes are in: nothing left holding the pipe keeps the run waiting then. Other errors:
// "Failed to start yt-dlp: <OS text>", "yt-dlp exited with exit code N" (or "signal N (NAME)"),
// "yt-dlp did not finish: <OS text>". Should on_line throw, the rest of the output is read and
// dropped, so that yt-dlp never blocks on a full pipe. yt-dlp runs in working_directory, or in
// ours when that is empty.
Cancellable<> run_yt_dlp(const std::filesystem::path& program, std::vector<std::string> args,
                         std::stop_token stop, const OutputLineHandler& on_line,
                         const std::filesystem::path& working_directory = {});

}  // namespace korvane
