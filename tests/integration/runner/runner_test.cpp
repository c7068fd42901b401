#include "yt_dlp/runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "download/download_job.h"
#include "platform/process.h"
#include "support/proc_files.h"
#include "support/runner_events.h"
#include "support/temp_dir.h"

extern "C" char** environ;

namespace korvane {
namespace {

const std::filesystem::path kChild = KORVANE_TEST_CHILD;
const std::filesystem::path kTreeStarter = KORVANE_TREE_STARTER;

using test::Finished;
using test::LineLog;
using test::run_to_end;

using test::IdleProcesses;
using test::live_processes_mentioning;
using test::state_of;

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

// Waits (without a deadline: ctest has one) until one of the processes in the pidfile is in
// state.
void wait_for_state(const std::string& pids, char state) {
    for (;;) {
        for (const int pid : pids_in(pids))
            if (state_of(pid) == state) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A job's events until its thread has gone (its sender with it). Returns how many were Finished.
int drain_finished(JobEventReceiver& events) {
    int finished = 0;
    RecvState state{};
    while (state != RecvState::Disconnected) {
        if (auto event = events.try_recv(state))
            finished += std::holds_alternative<JobEvent::Finished>(event->kind);
        else if (state == RecvState::Empty)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return finished;
}

// A run in the background with a stop of its own.
struct BackgroundRun {
    std::stop_source stop;
    LineLog lines;
    std::future<Cancellable<>> outcome;

    BackgroundRun(const std::filesystem::path& program, std::vector<std::string> args) {
        outcome = std::async(std::launch::async, [this, program, args = std::move(args)] {
            return run_yt_dlp(program, args, stop.get_token(), lines.handler());
        });
    }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    ~BackgroundRun() {
        if (outcome.valid()) outcome.wait();
    }
};

// The run's outcome must be Cancelled, or where the child had exited before the cancel, its own
// outcome also (the run ends by itself a moment after that exit, and the cancel may come
// after). A tree left alive keeps the pipes open and the run waiting; rather than hang, end the
// leftovers (so the run can return) and fail.
void expect_cancelled(std::future<Cancellable<>>& running, const std::string& marker,
                      const std::optional<Cancellable<>>& own_outcome = std::nullopt) {
    if (running.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        for (const int pid : live_processes_mentioning(marker))
            ::kill(pid, SIGKILL);
        ADD_FAILURE() << "the run did not end after cancel";
    }
    const auto outcome = running.get();
    if (own_outcome && outcome == *own_outcome) return;
    EXPECT_EQ(outcome, std::unexpected(JobError(Cancelled{})));
}

// stdout and stderr each have a pipe: every line arrives with its own stream, each stream's in
// the order written, and a line's half on one stream never joins the other's; an ERROR line
// on stdout (as a page's title can make one) stays a stdout line. Output on stderr is no
// failure.
TEST(Runner, EachLineArrivesWithItsStreamInOrder) {
    const auto run =
        run_to_end(kChild, {"err:WARNING: something\n", "out:[download]  50.0% of 1.00MiB\r\n",
                            "err:ERROR: one\n", "out:half a line, ", "err:the other half\n",
                            "out:ERROR: a title\n", "exit:0"});
    EXPECT_TRUE(run.outcome.has_value());
    EXPECT_EQ(run.out, (std::vector<std::string>{"[download]  50.0% of 1.00MiB",
                                                 "half a line, ERROR: a title"}));
    EXPECT_EQ(run.err,
              (std::vector<std::string>{"WARNING: something", "ERROR: one", "the other half"}));
    EXPECT_EQ(run.lines.size(), 5u);
}

TEST(Runner, ManyLinesAlternatingBetweenTheStreamsKeepTheirOrderAndStream) {
    constexpr int kPairs = 20'000;
    const auto run = run_to_end(kChild, {"alternate:" + std::to_string(kPairs)});
    ASSERT_TRUE(run.outcome.has_value());
    std::vector<std::string> out, err;
    for (int n = 0; n < kPairs; ++n) {
        out.push_back("out " + std::to_string(n));
        err.push_back("err " + std::to_string(n));
    }
    EXPECT_EQ(run.lines.size(), 2u * kPairs);
    EXPECT_TRUE(run.out == out);  // not printed: 20,000 lines each
    EXPECT_TRUE(run.err == err);
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        ASSERT_EQ(run.streams[i],
                  run.lines[i].starts_with("out ") ? OutputStream::Stdout : OutputStream::Stderr)
            << run.lines[i];
}

TEST(Runner, ExitStatusTexts) {
    struct Case {
        std::string op;
        Cancellable<> outcome;
    };
    const std::vector<Case> cases = {
        {"exit:0", {}},
        {"exit:1", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 1"})},
        {"exit:3", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 3"})},
        {"exit:255", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 255"})},
        {"raise:9", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "signal 9 (SIGKILL)"})},
        {"raise:15", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "signal 15 (SIGTERM)"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_to_end(kChild, {c.op}).outcome, c.outcome) << c.op;
}

TEST(Runner, StartFailuresGiveTheOsTextAndNoLine) {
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
        ASSERT_FALSE(run.outcome);
        EXPECT_EQ(error_text(run.outcome.error()), c.error);
        EXPECT_TRUE(run.lines.empty());
    }
}

// yt-dlp's exit ends the item: what it started and left running (holding its output or not,
// in its group or not) is ended after a short grace, and the outcome is yt-dlp's own exit
// status.
TEST(Runner, WhatTheChildLeftRunningEndsWithTheRun) {
    struct Case {
        std::string name;
        std::string grandchild;  // the ops of what the child starts and leaves running
        std::string exit;
        Cancellable<> outcome;
    };
    const std::vector<Case> cases = {
        {"a grandchild in the group holding the output", "", "exit:0", {}},
        {"a grandchild in a session of its own holding the output",
         "setsid,ignore-term,",
         "exit:0",
         {}},
        {"a detached grandchild that closed its output",
         "daemon,close-stdio,ignore-term,",
         "exit:0",
         {}},
        {"a detached grandchild that closed its output, after a failure", "daemon,close-stdio,",
         "exit:3", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 3"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string pids = (dir / "pids").string();
        // The child exits only once the grandchild runs as described.
        const auto run = run_to_end(
            kChild, {"pidfile:" + pids,
                     "spawn:" + c.grandchild + "pidfile:" + pids + ",out:up\n,sleep:600000",
                     "wait-pids:" + pids + ":2", c.exit});
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(pids_in(pids).size(), 2u);
        const auto left = live_processes_mentioning(pids);
        EXPECT_EQ(left, std::vector<int>{});
        for (const int pid : left)
            ::kill(pid, SIGKILL);
    }
}

TEST(Runner, CancelEndsTheWholeTreeAndReturnsAfterTheReader) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    // A grandchild in the group, and one that leaves it with setsid, ignores SIGTERM and SIGHUP
    // and starts a child of its own. All of them hold the output pipe.
    BackgroundRun run(kChild, {
                                  "pidfile:" + pids,
                                  "spawn:pidfile:" + pids + ",out:ready\n,sleep:600000",
                                  "spawn:setsid,ignore-term,pidfile:" + pids + ",spawn:pidfile:" +
                                      pids + ";out:ready\n;sleep:600000,out:ready\n,sleep:600000",
                                  "err:ready\n",
                                  "sleep:600000",
                              });
    run.lines.wait_for("ready", 4);
    ASSERT_EQ(live_processes_mentioning(pids).size(), 4u);

    run.stop.request_stop();
    expect_cancelled(run.outcome, pids);
    EXPECT_EQ(run.lines.lines(), std::vector<std::string>(4, "ready"));
    EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
}

// Every way a download's processes can be arranged when Cancel comes: each must end whole, with
// the outcome Cancelled, also when yt-dlp itself has already exited and what it started
// still holds its output.
TEST(Runner, CancelEndsEverythingOnEveryPath) {
    struct Case {
        std::string name;
        std::function<std::vector<std::string>(const std::string& pids)> args;
        std::size_t processes;           // how many write their pid; the child's own comes first
        bool child_exits_first;          // cancel once the runner has reaped the child
        Cancellable<> own_outcome = {};  // the child's, where it exits first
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
         3, true, std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 3"})},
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
        BackgroundRun run(kChild, c.args(pids));
        const auto started = wait_for_pids(pids, c.processes);
        if (c.child_exits_first) wait_until_reaped(started.front());

        run.stop.request_stop();
        expect_cancelled(run.outcome, pids,
                         c.child_exits_first ? std::optional(c.own_outcome) : std::nullopt);
        EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
    }
}

// A process of the tree in uninterruptible sleep (state D: the parent of a vfork child, until
// the child ends) cannot stop, nor die until it wakes; a process already stopped cannot stop
// again. Either way the cancel ends the whole tree and leaves nothing stopped, with a few
// hundred other processes on the machine (what the cancel must not look through again and
// again).
TEST(Runner, CancelEndsATreeWithAProcessThatCannotStop) {
    struct Case {
        std::string name;
        std::function<std::vector<std::string>(const std::string& pids)> args;
        std::size_t processes;   // how many write their pid; the child's own comes first
        bool child_exits_first;  // cancel once the runner has reaped the child
        char state;              // cancel once one of them is in this state
    };
    const std::vector<Case> cases = {
        {"the child itself in D, its vfork child asleep holding the output",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "vfork-sleep:600000"};
         },
         1, false, 'D'},
        {"a grandchild that left the group in D",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p, "spawn:setsid,ignore-term,pidfile:" + p + ",vfork-sleep:600000",
                 "sleep:600000"};
         },
         2, false, 'D'},
        {"yt-dlp exited; a double-forked daemon in D holds the output",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "daemon", "ignore-term",
                                             "pidfile:" + p, "vfork-sleep:600000"};
         },
         2, true, 'D'},
        {"yt-dlp exited; a process of its group in D that let go of the output, another "
         "holds it",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p, "spawn:close-stdio,pidfile:" + p + ",vfork-sleep:600000",
                 "spawn:pidfile:" + p + ",sleep:600000", "exit:0"};
         },
         3, true, 'D'},
        {"a grandchild already stopped",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "spawn:pidfile:" + p + ",raise:19",
                                             "sleep:600000"};
         },
         2, false, 'T'},
    };
    IdleProcesses idle(300);
    ASSERT_EQ(idle.size(), 300u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string pids = (dir / "pids").string();
        BackgroundRun run(kChild, c.args(pids));
        const auto started = wait_for_pids(pids, c.processes);
        if (c.child_exits_first) wait_until_reaped(started.front());
        wait_for_state(pids, c.state);

        run.stop.request_stop();
        expect_cancelled(
            run.outcome, pids,
            c.child_exits_first ? std::optional<Cancellable<>>(Cancellable<>{}) : std::nullopt);
        // The vfork children too: they share their parent's command line.
        const auto left = live_processes_mentioning(pids);
        for (const int pid : left)
            EXPECT_NE(state_of(pid), 'T') << pid << " left stopped";
        EXPECT_EQ(left, std::vector<int>{});
        for (const int pid : left)
            ::kill(pid, SIGKILL);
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
        DownloadRequest request{.url = "https://example.invalid/clip",
                                .output_directory = (dir / "out").string(),
                                .format = build_format_selector("best", "mp4", false),
                                .ffmpeg_directory = std::nullopt,
                                .language = Language::English,
                                .tools = tools};
        auto job = start_job(JobKind::Download,
                             [request](std::stop_token stop, JobEventSender& events) {
                                 return run_download(request, std::move(stop), events);
                             },
                             {});
        ASSERT_TRUE(job);
        // Cancel at a different moment each time: before yt-dlp starts, while it runs with
        // one and then two processes of its tree, and once it has exited leaving two behind.
        if (cycle % 4 != 0) wait_for_pids(pids, static_cast<std::size_t>(cycle % 4));
        job->stop.request_stop();
        EXPECT_EQ(drain_finished(job->events), 1);
        // Each one left behind named, then ended, so that the next cycle starts clean.
        for (const int pid : live_processes_mentioning(pids)) {
            ADD_FAILURE() << "left behind: " << test::describe_process(pid);
            ::kill(pid, SIGKILL);
        }
    }
    EXPECT_EQ(entries_in("/proc/self/fd"), fds);
    // The last job's thread has sent its last word; it may take a moment more to be gone.
    for (int i = 0; i < 5000 && entries_in("/proc/self/task") != threads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(entries_in("/proc/self/task"), threads);
}

// Closing the window during a download: shut_down ends the job's whole tree and returns, the
// App idle with the job's own last word.
TEST(Runner, ShutDownEndsARunningDownload) {
    struct Case {
        std::string grandchild_op;  // what the grandchild that left the group does
        char state;                 // close the window once it is in this state
    };
    // Asleep, and in uninterruptible sleep, which must not keep the close waiting nor leave
    // the grandchild stopped for good.
    for (const Case& c : {Case{"sleep:600000", 'S'}, Case{"vfork-sleep:600000", 'D'}}) {
        SCOPED_TRACE(c.grandchild_op);
        test::TempDir dir;
        const std::string pids = (dir / "pids").string();
        std::filesystem::create_directories(dir / "tools");
        test::write_file(dir / "tools" / "yt-dlp", "#!/bin/sh\nexec '" + kChild.string() +
                                                       "' pidfile:" + pids +
                                                       " spawn:setsid,ignore-term,pidfile:" + pids +
                                                       "," + c.grandchild_op + " sleep:600000\n");
        ::chmod((dir / "tools" / "yt-dlp").c_str(), 0755);
        AppServices services;
        services.tools.directory = dir / "tools";
        App app(std::move(services));
        app.edit_settings().url = "https://example.invalid/clip";
        app.edit_settings().output_directory = (dir / "out").string();
        app.queue_links();
        wait_for_pids(pids, 2);
        wait_for_state(pids, c.state);

        app.shut_down();
        EXPECT_FALSE(app.is_downloading());
        EXPECT_EQ(app.status_line(), "Download cancelled.") << app.shown_log().text;
        EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});

        app.shut_down();  // with nothing running: returns at once, changes nothing
        EXPECT_EQ(app.status_line(), "Download cancelled.");
    }
}

// A tree stopped to be ended is never left stopped: dropped after end_group alone, which kills
// only the group, the child's ChildProcess also kills what left the group.
TEST(ChildProcess, DroppedAfterEndGroupLeavesNothingStopped) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    {
        auto child = ChildProcess::start(
            kChild, std::vector<std::string>{"pidfile:" + pids,
                                             "spawn:setsid,pidfile:" + pids + ",sleep:600000",
                                             "sleep:600000"});
        ASSERT_TRUE(child.has_value()) << child.error();
        wait_for_pids(pids, 2);
        child->end_group();  // the grandchild, out of the group's reach, is left stopped
        EXPECT_EQ(child->wait().value().text, "signal: 9 (SIGKILL)");
    }
    EXPECT_EQ(live_processes_mentioning(pids), std::vector<int>{});
}

// Once stopped, a read gives what is already in the pipes, then the end, although the writer
// still lives: what the runner relies on when a writer could not be ended.
TEST(ChildProcess, StoppedReadingEndsWhileTheWriterLives) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    auto child = ChildProcess::start(
        kChild,
        std::vector<std::string>{"out:before\n", "err:also\n", "pidfile:" + pids, "sleep:600000"});
    ASSERT_TRUE(child.has_value()) << child.error();
    auto out = child->take_output();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(child->take_output().has_value());
    std::promise<std::string> read_promise[2];
    std::future<std::string> read_all[2] = {read_promise[0].get_future(),
                                            read_promise[1].get_future()};
    std::thread reader([&read_promise, pipes = std::move(*out)]() mutable {
        std::string text[2];
        char buffer[64];
        for (OutputPipes::Chunk chunk; (chunk = pipes.read(buffer)).size != 0;)
            text[chunk.pipe].append(buffer, chunk.size);
        read_promise[0].set_value(text[0]);
        read_promise[1].set_value(text[1]);
    });
    wait_for_pids(pids, 1);  // "before" and "also" are in the pipes or already read
    child->stop_reading();
    reader.join();
    EXPECT_EQ(read_all[OutputPipes::kStdout].get(), "before\n");
    EXPECT_EQ(read_all[OutputPipes::kStderr].get(), "also\n");
    EXPECT_FALSE(child->try_wait().value().has_value()) << "the writer still lives";
    child->end_tree();
    EXPECT_EQ(child->wait().value().text, "signal: 9 (SIGKILL)");
}

// The program killed with -9 leaves nothing running: the child dies with the thread that
// started it, and the tree's watchdog ends the rest (in the group or not, holding the output
// or not), then itself.
TEST(ChildProcess, TreeEndsWhenTheProgramIsKilled) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    std::vector<std::string> args{
        kTreeStarter.string(),
        kChild.string(),
        "pidfile:" + pids,
        "spawn:pidfile:" + pids + ",repeat:1000000000:output\n",
        "spawn:ignore-term,pidfile:" + pids + ",sleep:600000",
        "spawn:daemon,close-stdio,ignore-term,pidfile:" + pids + ",sleep:600000",
        "sleep:600000"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t starter = -1;
    ASSERT_EQ(::posix_spawn(&starter, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const std::vector<int> tree = wait_for_pids(pids, 4);
    for (const int pid : tree)
        ASSERT_NE(state_of(pid), 0) << pid;

    ::kill(starter, SIGKILL);
    ::waitpid(starter, nullptr, 0);
    // Their ends take the kernel a moment: looked for until gone, for at most a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<int> left = live_processes_mentioning(pids);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        left = live_processes_mentioning(pids);
    }
    for (const int pid : left) {
        ADD_FAILURE() << "left behind: " << test::describe_process(pid);
        ::kill(pid, SIGKILL);
    }
}

TEST(Runner, StopRequestedBeforeTheStartStartsNothing) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    std::stop_source stop;
    stop.request_stop();
    const auto outcome = run_yt_dlp(kChild, {"pidfile:" + pids, "sleep:600000"}, stop.get_token(),
                                    [](std::string_view, OutputStream) {});
    EXPECT_EQ(outcome, std::unexpected(JobError(Cancelled{})));
    EXPECT_FALSE(std::filesystem::exists(pids));
}

TEST(Runner, StopSourceGoneIsNoStop) {
    std::stop_token token;
    { token = std::stop_source().get_token(); }
    LineLog lines;
    // Long enough for several polls.
    const auto outcome = run_yt_dlp(kChild, {"sleep:300", "out:done\n"}, token, lines.handler());
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"done"});
}

// A handler that throws (out of memory for a line) does not stop the run: the rest of both
// streams, far more than a pipe holds, is read and dropped, so that the child never blocks.
TEST(Runner, HandlerThatThrowsDoesNotStopTheRun) {
    for (const OutputStream throwing_on : {OutputStream::Stdout, OutputStream::Stderr}) {
        std::vector<std::string> seen;
        const auto outcome =
            run_yt_dlp(kChild,
                       {throwing_on == OutputStream::Stdout ? "out:second\n" : "err:second\n",
                        "repeat:100000:[download]  10.0% of 5MiB\n", "alternate:100000", "exit:0"},
                       std::stop_token{}, [&seen](std::string_view line, OutputStream) {
                           if (line == "second") throw std::bad_alloc();
                           if (seen.empty())
                               seen.emplace_back(line);  // the other stream may come first
                       });
        EXPECT_TRUE(outcome.has_value());
        EXPECT_LE(seen.size(), 1u);
    }
}

// A line without a break keeps its first MiB, with a note of how much more it had, and
// the bytes after it are read to the end; the other stream's line is whole.
TEST(Runner, LongLineWithoutBreakKeepsItsStartAndIsReadToTheEnd) {
    constexpr std::size_t kSize = 50 * 1000 * 1000;
    const auto run = run_to_end(
        kChild, {"repeat:" + std::to_string(kSize / 10) + ":0123456789", "err:other stream\n"});
    ASSERT_TRUE(run.outcome.has_value());
    EXPECT_EQ(run.err, std::vector<std::string>{"other stream"});
    ASSERT_EQ(run.out.size(), 1u);
    const std::string& line = run.out[0];
    EXPECT_LE(line.size(), kMaxLineBytes);
    const std::size_t kept = line.find(" \u2026 (");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_GT(kept, kMaxLineBytes - 100);
    EXPECT_EQ(line.substr(0, 12), "012345678901");
    EXPECT_EQ(line.find_first_not_of("0123456789"), kept);
    std::string count = std::to_string(kSize - kept);
    for (std::size_t at = count.size(); at > 3; at -= 3)
        count.insert(at - 3, ",");
    EXPECT_EQ(line.substr(kept), " \u2026 (" + count + " more bytes)");
}

TEST(Runner, MillionShortLinesAreReadInOrder) {
    constexpr int kLines = 1'000'000;
    const auto run = run_to_end(kChild, {"lines:" + std::to_string(kLines)});
    ASSERT_TRUE(run.outcome.has_value());
    ASSERT_EQ(run.lines.size(), static_cast<std::size_t>(kLines));
    for (int n : {0, 1, 4095, 500000, kLines - 1})
        EXPECT_EQ(run.lines[static_cast<std::size_t>(n)], "line " + std::to_string(n));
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
    EXPECT_EQ(run.lines, expected);
}

TEST(Runner, ProgramFolderComesFirstOnPath) {
    const auto run = run_to_end(kChild, {"env:PATH"});
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(run.lines[0].starts_with("PATH=" + kChild.parent_path().string() + ":"))
        << run.lines[0];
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
        ASSERT_EQ(run.lines.size(), 2u);
        const std::string first_entry = run.lines[0].substr(5, run.lines[0].find(':', 5) - 5);
        EXPECT_TRUE(first_entry.starts_with("/")) << run.lines[0];
        EXPECT_EQ(run.lines[1],
                  "korvane-test-tool=" +
                      std::filesystem::canonical(c.folder / "korvane-test-tool").string());
    }
}

TEST(Runner, OutputIsDecodedAsUtf8WithStrayBytesKept) {
    // "é" in UTF-8, a lone Latin-1 "é" before CR LF, and a line ending in a lone 0xA0, which
    // stays: lines are handed over as written.
    const auto run = run_to_end(kChild, {"outhex:C3A90A", "outhex:E90D0A", "errhex:78A0"});
    ASSERT_TRUE(run.outcome.has_value());
    EXPECT_EQ(run.lines, (std::vector<std::string>{"\u00e9", "\u00e9", "x\u00a0"}));
}

}  // namespace
}  // namespace korvane
