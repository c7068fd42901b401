#include "yt_dlp/runner.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process.h"
#include "yt_dlp/output_reader.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = Cancellable<>;

// Large reads: a fast yt-dlp (or a flood of lines) costs few system calls.
constexpr std::size_t kReadSize = std::size_t{1} << 16;

// After a stop, how long to wait for the child's end and for the reader to see the end of the
// pipe by itself; a process that is not gone by then (stuck in the kernel, or out of our
// reach) keeps neither the outcome nor the reader waiting. Within the 1 s a cancel may take.
constexpr std::chrono::milliseconds kEndGrace{250};
constexpr std::chrono::milliseconds kEndPoll{1};
// Once the output has ended, the child's exit is usually a moment away: look again soon, for a
// while, rather than a whole interval later.
constexpr int kQuickPollsAfterOutput = 20;

// Whether the reader has reached the end of both pipes. The runner waits on it, woken by that
// end and by a stop.
class ReaderEnd {
  public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    bool is_set() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Waits at most at_most: until a stop, or until the reader ends if seen_done says it had
    // not yet.
    void wait(const std::stop_token& stop, Clock::duration at_most, bool seen_done) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, stop, at_most, [&] { return done_ != seen_done; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool done_ = false;
};

// Reads both pipes to their end, as their bytes arrive, each line to on_line with its stream.
// Should on_line throw (out of memory for a line, say), the rest of both is read and dropped:
// the child never blocks on a full pipe and the run still ends.
void read_output(OutputPipes pipes, const OutputLineHandler& on_line, std::size_t max_line_bytes) {
    std::array<char, kReadSize> buffer;
    try {
        LineSplitter out(max_line_bytes);
        LineSplitter err(max_line_bytes);
        const auto out_line = [&](std::string_view line) { on_line(line, OutputStream::Stdout); };
        const auto err_line = [&](std::string_view line) { on_line(line, OutputStream::Stderr); };
        for (;;) {
            const OutputPipes::Chunk chunk = pipes.read(buffer);
            if (chunk.size == 0) break;
            const std::string_view bytes(buffer.data(), chunk.size);
            if (chunk.pipe == OutputPipes::kStdout)
                out.feed(bytes, out_line);
            else
                err.feed(bytes, err_line);
        }
        out.finish(out_line);
        err.finish(err_line);
    } catch (...) {
        while (pipes.read(buffer).size != 0) {
        }
    }
}

// Ends the child, everything it started and whatever still holds its output; waits a little
// for the child's end and for the reader (when there is one), then stops the reader, which
// then reads only what is already in the pipes. Every step is best effort.
void end_everything(ChildProcess& child, ReaderEnd* reader) {
    child.end_group();
    child.end_process();
    child.end_tree();
    const auto deadline = Clock::now() + kEndGrace;
    for (;;) {
        const auto status = child.try_wait();
        const bool child_done = !status || status->has_value();
        if (child_done && (reader == nullptr || reader->is_set())) break;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(kEndPoll);
    }
    child.stop_reading();
}

// "exit code: 1" reads "exit code 1" in a sentence.
std::string status_words(std::string text) {
    if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(colon, 1);
    return text;
}

Outcome exit_outcome(const std::expected<std::optional<ExitStatus>, std::string>& status) {
    if (!status) return std::unexpected(Failure{FailureCode::YtDlpUnfinished, {}, status.error()});
    if ((*status)->success) return {};
    return std::unexpected(Failure{FailureCode::YtDlpExited, {}, status_words((*status)->text)});
}

// Waits for a stop, the child's end and the reader's end, until the child has ended and the
// reader has finished or the grace after its exit is over; then ends the rest of its tree.
// The stop is honoured on every path: also once the child has ended while something it started
// still holds its output.
Outcome wait_for_run(ChildProcess& child, const std::stop_token& stop, ReaderEnd& reader) {
    std::optional<Outcome> ended;  // the child's own outcome, once known
    Clock::time_point ended_at;
    int quick_polls = 0;
    for (;;) {
        // The stop first, so that one requested as yt-dlp exits still counts.
        if (stop.stop_requested()) {
            end_everything(child, &reader);
            return std::unexpected(Cancelled{});
        }
        const bool output_done = reader.is_set();
        if (!ended) {
            const auto status = child.try_wait();
            if (!status || *status) {
                ended = exit_outcome(status);
                ended_at = Clock::now();
            }
        }
        // yt-dlp's exit is the item's end: what it started that still runs (a process holding
        // its output, or one that let go of it) is ended as a stop ends it. The grace lets
        // what is still in the pipes arrive, and what yt-dlp left to finish on its way out
        // (ffmpeg's last write, a pipe's other holder closing it) end by itself; short
        // enough that the item does not look stuck after yt-dlp has finished.
        if (ended && (output_done || Clock::now() - ended_at >= kDrainGrace)) {
            end_everything(child, &reader);
            return *ended;
        }
        // The child's end has no wake-up of its own: it is polled, soon once either end is
        // near.
        const bool near = ended || (output_done && quick_polls++ < kQuickPollsAfterOutput);
        reader.wait(stop, near ? kRunnerPollInterval / 10 : kRunnerPollInterval, output_done);
    }
}

}  // namespace

Cancellable<> run_yt_dlp(const std::filesystem::path& program, std::vector<std::string> args,
                         std::stop_token stop, const OutputLineHandler& on_line,
                         const std::filesystem::path& working_directory,
                         std::size_t max_line_bytes) {
    if (stop.stop_requested()) return std::unexpected(Cancelled{});  // nothing to start
    // Started from this thread, which outlives the child: on Linux the child is killed when the
    // thread that started it ends.
    auto child = ChildProcess::start(program, args, working_directory);
    if (!child) return std::unexpected(Failure{FailureCode::YtDlpNotStarted, {}, child.error()});
    auto output = child->take_output();
    if (!output) {
        end_everything(*child, nullptr);
        return std::unexpected(Failure{FailureCode::YtDlpOutputNotCaptured});
    }

    ReaderEnd reader_end;
    std::optional<std::jthread> reader;
    try {
        reader.emplace(
            [&reader_end, &on_line, max_line_bytes, pipes = std::move(*output)]() mutable {
                read_output(std::move(pipes), on_line, max_line_bytes);
                reader_end.set();
            });
    } catch (const std::system_error& error) {
        // No thread to drain the pipes: the child could block on them forever, so it goes now.
        end_everything(*child, nullptr);
        return std::unexpected(
            Failure{FailureCode::YtDlpOutputNotRead, {}, std::string(error.what())});
    }

    auto outcome = wait_for_run(*child, stop, reader_end);

    // Finished, or told to stop after a stop request: does not block for long.
    reader->join();
    return outcome;
}

}  // namespace korvane
