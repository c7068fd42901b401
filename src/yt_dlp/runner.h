// Runs yt-dlp to its end: output to log and progress events, cancel ends its whole process tree.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "common/download_event.h"

namespace korvane {

// How often the runner looks for a cancel request and for yt-dlp's end.
inline constexpr std::chrono::milliseconds kRunnerPollInterval{50};

// Starts program with args and blocks until it has ended and both of its output streams are
// read to the end. Every output line goes to events as a Log, percentages as Progress; a
// message on cancel, also once the process has ended while something it started still holds
// its output, ends the process and everything it started and gives the error Cancelled
// within a fraction of a second: nothing left holding a pipe keeps the run waiting then.
// Other errors: "Failed to start yt-dlp: <OS text>", "yt-dlp exited with exit code N" (or "signal N
// (NAME)"), "yt-dlp did not finish: <OS text>". Never sends Finished.
Cancellable<> run_yt_dlp(const std::filesystem::path& program, std::vector<std::string> args,
                         CancelReceiver cancel, DownloadEventSender events);

}  // namespace korvane
