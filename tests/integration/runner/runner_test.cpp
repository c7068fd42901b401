#include "yt_dlp/runner.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/runner_events.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

const std::filesystem::path kChild = KORVANE_TEST_CHILD;

using test::Collected;
using test::drain;
using test::Finished;
using test::run_to_end;

// Pids of live processes (not zombies: an init that reaps slowly is not our concern) whose
// command line mentions marker.
std::vector<int> live_processes_mentioning(const std::string& marker) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::string cmdline = test::read_file("/proc/" + name + "/cmdline");
        if (cmdline.find(marker) == std::string::npos) continue;
        const std::string stat = test::read_file("/proc/" + name + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        found.push_back(std::stoi(name));
    }
    ::closedir(proc);
    return found;
}

// Waits (without a deadline: ctest has one) until count lines equal to line have arrived.
void wait_for_lines(DownloadEventReceiver& events, const std::string& line, int count,
                    Collected& seen) {
    while (std::count(seen.logs.begin(), seen.logs.end(), line) < count) {
        if (auto event = events.try_recv()) {
            if (auto* log = std::get_if<DownloadEvent::Log>(&event->kind))
                seen.logs.push_back(log->text);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// The run's outcome must be "Cancelled". A tree left alive keeps the pipes open and the run
// waiting; rather than hang, end the leftovers (so the run can return) and fail.
void expect_cancelled(std::future<std::expected<void, std::string>>& running,
                      const std::string& marker) {
    if (running.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        for (const int pid : live_processes_mentioning(marker))
            ::kill(pid, SIGKILL);
        ADD_FAILURE() << "the run did not end after cancel";
    }
    EXPECT_EQ(running.get(), std::unexpected(std::string("Cancelled")));
}

TEST(Runner, SuccessAfterWritingToStderrWithLogAndProgress) {
    // The progress line comes after the first 100 ms, so the reader's spacing lets it through.
    const auto run = run_to_end(kChild, {"err:WARNING: something\n", "sleep:150",
                                         "out:[download]  50.0% of 1.00MiB\r\n", "exit:0"});
    EXPECT_TRUE(run.outcome.has_value());
    EXPECT_EQ(run.events.logs,
              (std::vector<std::string>{"WARNING: something", "[download]  50.0% of 1.00MiB"}));
    EXPECT_EQ(run.events.progress, std::vector<float>{0.5f});
    EXPECT_EQ(run.events.finished, 0);  // the job sends Finished, not the runner
}

TEST(Runner, ExitStatusTexts) {
    struct Case {
        std::string op;
        std::expected<void, std::string> outcome;
    };
    const std::vector<Case> cases = {
        {"exit:0", {}},
        {"exit:1", std::unexpected("yt-dlp exited with exit code 1")},
        {"exit:3", std::unexpected("yt-dlp exited with exit code 3")},
        {"exit:255", std::unexpected("yt-dlp exited with exit code 255")},
        {"raise:9", std::unexpected("yt-dlp exited with signal 9 (SIGKILL)")},
        {"raise:15", std::unexpected("yt-dlp exited with signal 15 (SIGTERM)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_to_end(kChild, {c.op}).outcome, c.outcome) << c.op;
}

TEST(Runner, StartFailuresGiveTheOsTextAndNoEvent) {
    test::TempDir dir;
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    struct Case {
        std::filesystem::path program;
        std::string error;
    };
    const std::vector<Case> cases = {
        {dir / "missing" / "yt-dlp",
         "Failed to start yt-dlp: No such file or directory (os error 2)"},
        {dir / "not-executable", "Failed to start yt-dlp: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        const auto run = run_to_end(c.program, {});
        EXPECT_EQ(run.outcome, std::unexpected(c.error));
        EXPECT_TRUE(run.events.logs.empty() && run.events.progress.empty());
    }
}

TEST(Runner, CancelEndsTheWholeTreeAndReturnsAfterBothReaders) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    // A grandchild in the group, and one that leaves it with setsid, ignores SIGTERM and SIGHUP
    // and starts a child of its own. All of them hold the output pipes.
    const std::vector<std::string> args = {
        "pidfile:" + pids,
        "spawn:pidfile:" + pids + ",out:ready\n,sleep:600000",
        "spawn:setsid,ignore-term,pidfile:" + pids + ",spawn:pidfile:" + pids +
            ";out:ready\n;sleep:600000,out:ready\n,sleep:600000",
        "err:ready\n",
        "sleep:600000",
    };

    auto [event_tx, event_rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    auto running = std::async(std::launch::async, [&, args, rx = std::move(cancel_rx),
                                                   tx = std::move(event_tx)]() mutable {
        return run_yt_dlp(kChild, args, std::move(rx), std::move(tx));
    });
    Collected seen;
    wait_for_lines(event_rx, "ready", 4, seen);
    ASSERT_EQ(live_processes_mentioning(pids).size(), 4u);

    cancel_tx.send(CancelRequest{});
    expect_cancelled(running, pids);
    drain(event_rx);  // closed: both readers had ended before the runner returned
    EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
}

TEST(Runner, PendingCancelIsActedOnAtTheFirstPoll) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    auto [event_tx, event_rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    cancel_tx.send(CancelRequest{});  // before the child exists
    auto running = std::async(std::launch::async,
                              [&, rx = std::move(cancel_rx), tx = std::move(event_tx)]() mutable {
                                  return run_yt_dlp(kChild, {"pidfile:" + pids, "sleep:600000"},
                                                    std::move(rx), std::move(tx));
                              });
    expect_cancelled(running, pids);
    drain(event_rx);
    EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
}

TEST(Runner, ClosedCancelChannelIsNoCancel) {
    auto [event_tx, event_rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    { auto gone = std::move(cancel_tx); }
    // Long enough for several polls of the closed channel.
    const auto outcome =
        run_yt_dlp(kChild, {"sleep:300", "out:done\n"}, std::move(cancel_rx), std::move(event_tx));
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(drain(event_rx).logs, std::vector<std::string>{"done"});
}

TEST(Runner, ReceiverDroppedMidRunDoesNotStopTheRun) {
    auto [event_tx, event_rx] = make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    // After the receiver has gone, the child still writes far more than a pipe holds.
    auto running = std::async(
        std::launch::async, [rx = std::move(cancel_rx), tx = std::move(event_tx)]() mutable {
            return run_yt_dlp(
                kChild,
                {"out:first\n", "sleep:200", "repeat:100000:[download]  10.0% of 5MiB\n", "exit:0"},
                std::move(rx), std::move(tx));
        });
    Collected seen;
    wait_for_lines(event_rx, "first", 1, seen);
    { auto gone = std::move(event_rx); }
    EXPECT_TRUE(running.get().has_value());
}

TEST(Runner, LongLineWithoutBreakIsReadToTheEnd) {
    constexpr std::size_t kSize = 50 * 1000 * 1000;
    const auto run = run_to_end(
        kChild, {"repeat:" + std::to_string(kSize / 10) + ":0123456789", "err:other stream\n"});
    ASSERT_TRUE(run.outcome.has_value());
    ASSERT_EQ(run.events.logs.size(), 2u);
    const auto& line = run.events.logs[0].size() == kSize ? run.events.logs[0] : run.events.logs[1];
    ASSERT_EQ(line.size(), kSize);
    EXPECT_EQ(line.substr(0, 12), "012345678901");
    EXPECT_EQ(line.substr(kSize - 10), "0123456789");
}

TEST(Runner, MillionShortLinesAreReadInOrder) {
    constexpr int kLines = 1'000'000;
    const auto run = run_to_end(kChild, {"lines:" + std::to_string(kLines)});
    ASSERT_TRUE(run.outcome.has_value());
    ASSERT_EQ(run.events.logs.size(), static_cast<std::size_t>(kLines));
    for (int n : {0, 1, 4095, 500000, kLines - 1})
        EXPECT_EQ(run.events.logs[static_cast<std::size_t>(n)], "line " + std::to_string(n));
}

TEST(Runner, ArgumentsArriveUnchanged) {
    const std::vector<std::string> args = {"",
                                           "two words",
                                           "tab\there",
                                           "a \"quoted\" word",
                                           "trailing\\",
                                           "back\\\"slash",
                                           "\u00fcml\u00e4ut \u65e5\u672c"};
    std::vector<std::string> call{"echo-args"};
    call.insert(call.end(), args.begin(), args.end());
    const auto run = run_to_end(kChild, call);
    ASSERT_TRUE(run.outcome.has_value());
    std::vector<std::string> expected;
    for (const auto& arg : args)
        expected.push_back("<" + arg + ">");
    EXPECT_EQ(run.events.logs, expected);
}

TEST(Runner, ProgramFolderComesFirstOnPath) {
    const auto run = run_to_end(kChild, {"env:PATH"});
    ASSERT_EQ(run.events.logs.size(), 1u);
    EXPECT_TRUE(run.events.logs[0].starts_with("PATH=" + kChild.parent_path().string() + ":"))
        << run.events.logs[0];
}

TEST(Runner, OutputIsDecodedAsUtf8WithStrayBytesKept) {
    // "é" in UTF-8, a lone Latin-1 "é", and a line ending in a lone 0xA0 that the trim removes.
    const auto run = run_to_end(kChild, {"outhex:C3A90A", "outhex:E90D0A", "errhex:78A0"});
    ASSERT_TRUE(run.outcome.has_value());
    std::vector<std::string> logs = run.events.logs;
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs, (std::vector<std::string>{"x", "\u00e9", "\u00e9"}));
}

}  // namespace
}  // namespace korvane
