#include "yt_dlp/runner.h"

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process.h"
#include "yt_dlp/output_reader.h"

namespace korvane {

namespace {

// Ends the child and all it started, and waits for the child; every step is best effort.
void end_everything(ChildProcess& child) {
    child.end_group();
    child.end_process();
    child.end_tree();
    (void)child.wait();
}

// "exit code: 1" reads "exit code 1" in a sentence.
std::string status_words(std::string text) {
    if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(colon, 1);
    return text;
}

// Polls for a cancel request, then for the child's end, every kRunnerPollInterval.
std::expected<void, std::string> wait_for_child(ChildProcess& child, CancelReceiver& cancel) {
    for (;;) {
        // Cancel first, so a request pending when yt-dlp exits still counts. A closed channel
        // is no request.
        if (cancel.try_recv()) {
            end_everything(child);
            return std::unexpected(std::string(kCancelledOutcome));
        }
        const auto status = child.try_wait();
        if (!status) return std::unexpected("yt-dlp did not finish: " + status.error());
        if (*status) {
            if ((*status)->success) return {};
            return std::unexpected("yt-dlp exited with " + status_words((*status)->text));
        }
        std::this_thread::sleep_for(kRunnerPollInterval);
    }
}

}  // namespace

std::expected<void, std::string> run_yt_dlp(const std::filesystem::path& program,
                                            std::vector<std::string> args, CancelReceiver cancel,
                                            DownloadEventSender events) {
    auto child = ChildProcess::start(program, args);
    if (!child) return std::unexpected("Failed to start yt-dlp: " + child.error());
    auto out = child->take_stdout();
    if (!out) return std::unexpected(std::string("Failed to capture yt-dlp stdout"));
    auto err = child->take_stderr();
    if (!err) return std::unexpected(std::string("Failed to capture yt-dlp stderr"));

    std::optional<std::jthread> out_reader;
    std::optional<std::jthread> err_reader;
    try {
        // Each reader gets its own sender; the runner's goes when it returns.
        const auto reader = [](PipeReader pipe, DownloadEventSender sender) {
            read_output_stream(std::move(pipe), std::move(sender));
        };
        out_reader.emplace(reader, std::move(*out), events);
        err_reader.emplace(reader, std::move(*err), events);
    } catch (const std::system_error& error) {
        // No thread to drain a pipe: the child could block on it forever, so it goes now.
        end_everything(*child);
        return std::unexpected("Failed to read yt-dlp output: " + std::string(error.what()));
    }

    auto outcome = wait_for_child(*child, cancel);

    // A reader ends when every process holding its pipe's write end has ended.
    out_reader->join();
    err_reader->join();
    return outcome;
}

}  // namespace korvane
