#include "yt_dlp/runner.h"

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

// A reader thread holds a sender of this channel for as long as it reads: the channel closes
// when both have finished, which the runner can poll without blocking.
struct ReaderRunning {};
using ReadersSender = Sender<ReaderRunning>;
using ReadersReceiver = Receiver<ReaderRunning>;

// After a cancel, how long to wait for the child's end and for the readers to see the end of
// their pipes by themselves; a process that is not gone by then (stuck in the kernel, or out of
// our reach) keeps neither the outcome nor the readers waiting. Within the 1 s a cancel may take.
constexpr std::chrono::milliseconds kEndGrace{250};
constexpr std::chrono::milliseconds kEndPoll{1};

bool readers_finished(ReadersReceiver& readers) {
    RecvState state = RecvState::Empty;
    (void)readers.try_recv(state);
    return state == RecvState::Disconnected;
}

// Ends the child, everything it started and whatever still holds its output; waits a little
// for the child's end and for the readers (when given), then stops the readers, which then
// read only what is already in the pipes. Every step is best effort.
void end_everything(ChildProcess& child, ReadersReceiver* readers) {
    child.end_group();
    child.end_process();
    child.end_tree();
    const auto deadline = Clock::now() + kEndGrace;
    for (;;) {
        const auto status = child.try_wait();
        const bool child_done = !status || status->has_value();
        if (child_done && (readers == nullptr || readers_finished(*readers))) break;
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
    if (!status) return std::unexpected("yt-dlp did not finish: " + status.error());
    if ((*status)->success) return {};
    return std::unexpected("yt-dlp exited with " + status_words((*status)->text));
}

// Polls for a cancel request, then for the child's end, every kRunnerPollInterval, until the
// child has ended and both readers have finished. The cancel request is honoured on every
// path: also once the child has ended while something it started still holds its output.
Outcome wait_for_run(ChildProcess& child, CancelReceiver& cancel, ReadersReceiver& readers) {
    std::optional<Outcome> ended;  // the child's own outcome, once known
    for (;;) {
        // Cancel first, so a request pending when yt-dlp exits still counts. A closed channel
        // is no request.
        if (cancel.try_recv()) {
            end_everything(child, &readers);
            return std::unexpected(Cancelled{});
        }
        if (!ended) {
            const auto status = child.try_wait();
            if (!status || *status) ended = exit_outcome(status);
        }
        if (ended && readers_finished(readers)) return *ended;
        // The readers usually finish just after the child; look again soon rather than a whole
        // interval later.
        std::this_thread::sleep_for(ended ? kRunnerPollInterval / 10 : kRunnerPollInterval);
    }
}

}  // namespace

Cancellable<> run_yt_dlp(const std::filesystem::path& program, std::vector<std::string> args,
                         CancelReceiver cancel, DownloadEventSender events) {
    auto child = ChildProcess::start(program, args);
    if (!child) return std::unexpected("Failed to start yt-dlp: " + child.error());
    auto out = child->take_stdout();
    if (!out) return std::unexpected(std::string("Failed to capture yt-dlp stdout"));
    auto err = child->take_stderr();
    if (!err) return std::unexpected(std::string("Failed to capture yt-dlp stderr"));

    std::optional<std::jthread> out_reader;
    std::optional<std::jthread> err_reader;
    auto [running_tx, running_rx] = make_channel<ReaderRunning>();
    try {
        // Each reader gets its own senders; the runner's event sender goes when it returns.
        // running is only held, and dropped when the reader ends.
        const auto reader = [](PipeReader pipe, DownloadEventSender sender,
                               [[maybe_unused]] ReadersSender running) {
            read_output_stream(std::move(pipe), std::move(sender));
        };
        out_reader.emplace(reader, std::move(*out), events, running_tx);
        err_reader.emplace(reader, std::move(*err), events, std::move(running_tx));
    } catch (const std::system_error& error) {
        // No thread to drain a pipe: the child could block on it forever, so it goes now.
        end_everything(*child, nullptr);
        return std::unexpected("Failed to read yt-dlp output: " + std::string(error.what()));
    }

    auto outcome = wait_for_run(*child, cancel, running_rx);

    // Both have finished, or were told to stop after a cancel: neither blocks for long.
    out_reader->join();
    err_reader->join();
    return outcome;
}

}  // namespace korvane
