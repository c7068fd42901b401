// Runs the yt-dlp runner to its end and collects what it sent, for the runner's tests on
// either platform.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "support/job_error.h"
#include "yt_dlp/runner.h"

namespace korvane::test {

struct Collected {
    std::vector<std::string> logs;
    std::vector<float> progress;
    int finished = 0;
};

// Everything queued; after a run the channel must also be closed, since both readers have ended.
inline Collected drain(DownloadEventReceiver& events) {
    Collected c;
    RecvState state{};
    while (auto event = events.try_recv(state)) {
        if (auto* log = std::get_if<DownloadEvent::Log>(&event->kind))
            c.logs.push_back(std::move(log->text));
        if (auto* progress = std::get_if<DownloadEvent::Progress>(&event->kind))
            c.progress.push_back(progress->fraction);
        if (std::holds_alternative<DownloadEvent::Finished>(event->kind)) ++c.finished;
    }
    EXPECT_EQ(state, RecvState::Disconnected);
    return c;
}

struct Finished {
    Cancellable<> outcome;
    Collected events;
};

inline Finished run_to_end(const std::filesystem::path& program, std::vector<std::string> args) {
    auto [event_tx, event_rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    auto outcome = run_yt_dlp(program, std::move(args), std::move(cancel_rx), std::move(event_tx));
    return {std::move(outcome), drain(event_rx)};
}

}  // namespace korvane::test
