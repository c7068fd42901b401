// Runs the yt-dlp runner and collects the lines it handed over, for the runner's tests on either
// platform.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "support/job_error.h"
#include "yt_dlp/runner.h"

namespace korvane::test {

// The lines of a run that goes on in the background, readable meanwhile.
class LineLog {
  public:
    // For run_yt_dlp; the log must outlive the run.
    OutputLineHandler handler() {
        return [this](std::string_view line, OutputStream stream) {
            {
                std::lock_guard lock(mutex_);
                lines_.emplace_back(line);
                streams_.push_back(stream);
            }
            changed_.notify_all();
        };
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // The stream of each line, in the same order.
    std::vector<OutputStream> streams() const {
        std::lock_guard lock(mutex_);
        return streams_;
    }

    // Waits (without a deadline: ctest has one) until count lines equal to line have arrived.
    void wait_for(const std::string& line, std::ptrdiff_t count) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return std::count(lines_.begin(), lines_.end(), line) >= count; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<OutputStream> streams_;
};

struct Finished {
    Cancellable<> outcome;
    std::vector<std::string> lines;     // as they arrived, both streams
    std::vector<OutputStream> streams;  // of each line
    std::vector<std::string> out;       // the lines of stdout alone, in order
    std::vector<std::string> err;       // of stderr

    // The lines of one stream, in order.
    const std::vector<std::string>& of(OutputStream stream) const {
        return stream == OutputStream::Stdout ? out : err;
    }
};

// A run without a stop, to its end.
inline Finished run_to_end(const std::filesystem::path& program, std::vector<std::string> args) {
    Finished run;
    run.outcome =
        run_yt_dlp(program, std::move(args), std::stop_token{},
                   [&run](std::string_view line, OutputStream stream) {
                       run.lines.emplace_back(line);
                       run.streams.push_back(stream);
                       (stream == OutputStream::Stdout ? run.out : run.err).emplace_back(line);
                   });
    return run;
}

}  // namespace korvane::test
