#include "yt_dlp/runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "download/download_job.h"
#include "platform/process.h"
#include "support/runner_events.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

const std::filesystem::path kChild = KORVANE_TEST_CHILD;

using test::Collected;
using test::drain;
using test::Finished;
using test::run_to_end;

// A file under /proc; empty when the process has gone, also in the middle of the read.
std::string read_proc_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Pids of live processes (not zombies: an init that reaps slowly is not our concern) whose
// command line mentions marker.
std::vector<int> live_processes_mentioning(const std::string& marker) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::string cmdline = read_proc_file("/proc/" + name + "/cmdline");
        if (cmdline.find(marker) == std::string::npos) continue;
        const std::string stat = read_proc_file("/proc/" + name + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        found.push_back(std::stoi(name));
    }
    ::closedir(proc);
    return found;
}

// The pids written so far to a pidfile, in order.
std::vector<int> pids_in(const std::string& path) {
    std::vector<int> pids;
    std::istringstream in(test::read_file(path));
    for (int pid; in >> pid;)
        pids.push_back(pid);
    return pids;
}

// Waits (without a deadline: ctest has one) until path holds count pids; returns them.
std::vector<int> wait_for_pids(const std::string& path, std::size_t count) {
    for (;;) {
        auto pids = pids_in(path);
        if (pids.size() >= count) return pids;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits until pid has gone from /proc altogether: reaped, not merely ended.
void wait_until_reaped(int pid) {
    while (std::filesystem::exists("/proc/" + std::to_string(pid)))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::size_t entries_in(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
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

// The run's outcome must be Cancelled. A tree left alive keeps the pipes open and the run
// waiting; rather than hang, end the leftovers (so the run can return) and fail.
void expect_cancelled(std::future<Cancellable<>>& running, const std::string& marker) {
    if (running.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        for (const int pid : live_processes_mentioning(marker))
            ::kill(pid, SIGKILL);
        ADD_FAILURE() << "the run did not end after cancel";
    }
    EXPECT_EQ(running.get(), std::unexpected(JobError(Cancelled{})));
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
        Cancellable<> outcome;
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
        EXPECT_EQ(run.outcome, std::unexpected(JobError(c.error)));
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

// Every way a download's processes can be arranged when Cancel comes: each must end whole, with
// the outcome Cancelled, also when yt-dlp itself has already exited and what it started
// still holds its output.
TEST(Runner, CancelEndsEverythingOnEveryPath) {
    struct Case {
        std::string name;
        std::function<std::vector<std::string>(const std::string& pids)> args;
        std::size_t processes;   // how many write their pid; the child's own comes first
        bool child_exits_first;  // cancel once the runner has reaped the child
    };
    const std::vector<Case> cases = {
        {"a child in the group holds the output after the exit",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p, "spawn:ignore-term,pidfile:" + p + ",sleep:600000", "exit:0"};
         },
         2, true},
        {"a double fork with setsid holds the output after the exit, ignoring SIGTERM",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "daemon",        "ignore-term",
                                             "pidfile:" + p, "out:running\n", "sleep:600000"};
         },
         2, true},
        {"a failed exit leaves a process in a session of its own, with a child of its own",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p,
                 "spawn:setsid,pidfile:" + p + ",spawn:pidfile:" + p + ";sleep:600000,sleep:600000",
                 "exit:3"};
         },
         3, true},
        {"a daemon that has let go of the output, while the child runs",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p,
                 "spawn:daemon,close-stdio,ignore-term,pidfile:" + p + ",sleep:600000",
                 "sleep:600000"};
         },
         2, false},
        {"the child and a grandchild still running",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "spawn:pidfile:" + p + ",sleep:600000",
                                             "sleep:600000"};
         },
         2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string pids = (dir / "pids").string();
        auto [event_tx, event_rx] = make_channel<DownloadEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        auto running =
            std::async(std::launch::async, [&, args = c.args(pids), rx = std::move(cancel_rx),
                                            tx = std::move(event_tx)]() mutable {
                return run_yt_dlp(kChild, args, std::move(rx), std::move(tx));
            });
        const auto started = wait_for_pids(pids, c.processes);
        if (c.child_exits_first) wait_until_reaped(started.front());

        cancel_tx.send(CancelRequest{});
        expect_cancelled(running, pids);
        drain(event_rx);
        EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
    }
}

// What held must hold over many runs: each ends whole, with one Finished, and the program keeps
// no descriptor and no thread of it. Through the download job, with a tool folder whose yt-dlp
// starts a tree that leaves the group, ignores SIGTERM, and outlives yt-dlp's own exit.
TEST(Runner, ManyCancelledDownloadsLeaveNothingBehind) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    std::filesystem::create_directories(dir / "tools");
    test::write_file(dir / "tools" / "yt-dlp",
                     "#!/bin/sh\nexec '" + kChild.string() + "' pidfile:" + pids +
                         " spawn:setsid,ignore-term,pidfile:" + pids +
                         ",sleep:600000 daemon pidfile:" + pids + " sleep:600000\n");
    ::chmod((dir / "tools" / "yt-dlp").c_str(), 0755);
    ToolContext tools;
    tools.directory = dir / "tools";

    // ThreadSanitizer starts a thread of its own with the first thread a program makes: have it
    // running before the count.
    std::thread([] {}).join();
    const std::size_t fds = entries_in("/proc/self/fd");
    const std::size_t threads = entries_in("/proc/self/task");
    constexpr int kCycles = 150;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        std::filesystem::remove(pids);
        auto [event_tx, event_rx] = make_channel<DownloadEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        std::thread job(
            run_download_job,
            DownloadJob{std::move(event_tx), std::move(cancel_rx), "https://example.invalid/clip",
                        (dir / "out").string(), build_format_selector("best", "mp4", false),
                        std::nullopt, Language::English, tools});
        // Cancel at a different moment each time: before yt-dlp starts, while it runs with
        // one and then two processes of its tree, and once it has exited leaving two behind.
        if (cycle % 4 != 0) wait_for_pids(pids, static_cast<std::size_t>(cycle % 4));
        cancel_tx.send(CancelRequest{});
        job.join();
        const auto events = drain(event_rx);
        EXPECT_EQ(events.finished, 1);
        EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
    }
    EXPECT_EQ(entries_in("/proc/self/fd"), fds);
    EXPECT_EQ(entries_in("/proc/self/task"), threads);
}

// Closing the window during a download: shut_down ends the job's whole tree and returns, the
// App idle with the job's own last word.
TEST(Runner, ShutDownEndsARunningDownload) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    std::filesystem::create_directories(dir / "tools");
    test::write_file(dir / "tools" / "yt-dlp", "#!/bin/sh\nexec '" + kChild.string() +
                                                   "' pidfile:" + pids +
                                                   " spawn:setsid,ignore-term,pidfile:" + pids +
                                                   ",sleep:600000 sleep:600000\n");
    ::chmod((dir / "tools" / "yt-dlp").c_str(), 0755);
    AppServices services;
    services.tools.directory = dir / "tools";
    App app(std::move(services));
    app.url = "https://example.invalid/clip";
    app.output_directory = (dir / "out").string();
    app.start_download();
    wait_for_pids(pids, 2);

    app.shut_down();
    EXPECT_FALSE(app.is_downloading);
    EXPECT_EQ(app.status, "Download cancelled.") << app.log;
    EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});

    app.shut_down();  // with nothing running: returns at once, changes nothing
    EXPECT_EQ(app.status, "Download cancelled.");
}

// Once stopped, a read gives what is already in the pipe, then the end, although the writer
// still lives: what the runner relies on when a writer could not be ended.
TEST(ChildProcess, StoppedReadingEndsWhileTheWriterLives) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    auto child = ChildProcess::start(
        kChild, std::vector<std::string>{"out:before\n", "pidfile:" + pids, "sleep:600000"});
    ASSERT_TRUE(child.has_value()) << child.error();
    auto out = child->take_stdout();
    ASSERT_TRUE(out.has_value());
    std::promise<std::string> read_promise;
    auto read_all = read_promise.get_future();
    std::thread reader([&read_promise, pipe = std::move(*out)]() mutable {
        std::string text;
        char buffer[64];
        while (const std::size_t n = pipe.read(buffer))
            text.append(buffer, n);
        read_promise.set_value(text);
    });
    wait_for_pids(pids, 1);  // "before" is in the pipe or already read
    child->stop_reading();
    reader.join();
    EXPECT_EQ(read_all.get(), "before\n");
    EXPECT_FALSE(child->try_wait().value().has_value()) << "the writer still lives";
    child->end_tree();
    EXPECT_EQ(child->wait().value().text, "signal: 9 (SIGKILL)");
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

// The tool beside the program is found through PATH, whatever the folder is called and however
// the program is named, and PATH never gains a relative entry.
TEST(Runner, ToolBesideTheProgramIsFoundThroughPathAndNeverRelatively) {
    test::TempDir dir;
    struct Case {
        std::filesystem::path folder;
        bool relative;  // start the program by a path relative to the working folder
    };
    const std::vector<Case> cases = {
        {dir / "plain", false},
        {dir / "with:colon", false},
        {dir / "a:b:", false},
        {dir / "relative", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        std::filesystem::create_directories(c.folder);
        std::filesystem::copy_file(kChild, c.folder / "yt-dlp");
        test::write_file(c.folder / "korvane-test-tool", "");
        const std::filesystem::path program =
            c.relative ? std::filesystem::relative(c.folder / "yt-dlp") : c.folder / "yt-dlp";
        ASSERT_EQ(program.is_relative(), c.relative);
        const auto run = run_to_end(program, {"env:PATH", "which:korvane-test-tool"});
        ASSERT_TRUE(run.outcome.has_value()) << run.outcome.error();
        ASSERT_EQ(run.events.logs.size(), 2u);
        const std::string first_entry =
            run.events.logs[0].substr(5, run.events.logs[0].find(':', 5) - 5);
        EXPECT_TRUE(first_entry.starts_with("/")) << run.events.logs[0];
        EXPECT_EQ(run.events.logs[1],
                  "korvane-test-tool=" +
                      std::filesystem::canonical(c.folder / "korvane-test-tool").string());
    }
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
