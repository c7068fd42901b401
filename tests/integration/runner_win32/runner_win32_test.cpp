// The runner with real Windows processes: the output pipe, exit codes, start failures and the job
// object that ends a whole tree on cancel (taskkill without /T, as Wine's, cannot).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/executable_path.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/win32/wide_text.h"
#include "support/job_error.h"
#include "support/runner_events.h"
#include "support/temp_dir.h"
#include "tools/locations.h"
#include "yt_dlp/runner.h"

namespace korvane {
namespace {

// The helper's file name comes from the build as KORVANE_TEST_CHILD and is joined to the folder
// that executable_dir gives. value() throws when there is no such folder, which fails the calling
// test.
std::filesystem::path child() {
    return executable_dir().value() / KORVANE_TEST_CHILD;
}

using test::Finished;
using test::LineLog;
using test::run_to_end;

// Gives the ids in the order they were appended. An empty file gives an empty list, which lets a
// test poll until enough processes have signed in.
std::vector<DWORD> pids_in(const std::filesystem::path& file) {
    std::istringstream in(test::read_file(file));
    std::vector<DWORD> pids;
    // Extraction skips the newlines between ids and stops at the end or at the first text that is
    // not a number.
    for (DWORD pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

// A process that can no longer be opened, or whose handle is signalled, has ended.
bool running(DWORD pid) {
    // SYNCHRONIZE is the one right that the wait below needs.
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return false;
    // A zero timeout turns the wait into a poll: WAIT_TIMEOUT means the handle is not yet
    // signalled, so the process is still running.
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
}

// Keeps the order of pids, so a result equal to the input means that each process lives, and an
// empty one that each has ended.
std::vector<DWORD> still_running(const std::vector<DWORD>& pids) {
    std::vector<DWORD> alive;
    for (const DWORD pid : pids)
        if (running(pid)) alive.push_back(pid);
    return alive;
}

// Clean-up for failed tests, so that helpers do not sleep on for ten minutes. Ids that cannot be
// opened are skipped, and TerminateProcess returns without waiting for the end.
void end_all(const std::vector<DWORD>& pids) {
    for (const DWORD pid : pids) {
        if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            ::TerminateProcess(process, 1);
            ::CloseHandle(process);
        }
    }
}

// stdout and stderr each have a pipe: every line arrives with its own stream, each stream's in
// the order written, and output on stderr is no failure.
TEST(RunnerWin32, EachLineArrivesWithItsStreamInOrderAndStderrOutputIsNoFailure) {
    const auto run =
        run_to_end(child(), {"err:WARNING: something\n", "out:[download]  50.0% of 1.00MiB\r\n",
                             "err:ERROR: one\n", "out:half a line, ", "err:the other half\n",
                             "out:ERROR: a title\n", "exit:0"});
    EXPECT_TRUE(run.outcome.has_value()) << run.outcome.error();
    EXPECT_EQ(run.out, (std::vector<std::string>{"[download]  50.0% of 1.00MiB",
                                                 "half a line, ERROR: a title"}));
    EXPECT_EQ(run.err,
              (std::vector<std::string>{"WARNING: something", "ERROR: one", "the other half"}));
    EXPECT_EQ(run.lines.size(), 5u);
}

// Many lines on both streams at once: each stream's order exact, every line with its stream.
TEST(RunnerWin32, ManyLinesOnBothStreamsKeepTheirOrderAndStream) {
    constexpr int kLines = 20'000;
    std::vector<std::string> out, err;
    for (int n = 0; n < kLines; ++n) {
        out.push_back("out " + std::to_string(n));
        err.push_back("err " + std::to_string(n));
    }
    const auto run = run_to_end(child(), {"alternate:" + std::to_string(kLines)});
    ASSERT_TRUE(run.outcome.has_value()) << run.outcome.error();
    EXPECT_TRUE(run.out == out);
    EXPECT_TRUE(run.err == err);
    ASSERT_EQ(run.lines.size(), 2u * kLines);
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        ASSERT_EQ(run.streams[i],
                  run.lines[i].starts_with("out ") ? OutputStream::Stdout : OutputStream::Stderr);
}

// yt-dlp's exit ends the item: a grandchild left holding the output is ended with the job a
// moment later, and the outcome is the child's own.
TEST(RunnerWin32, WhatTheChildLeftRunningEndsWithTheRun) {
    for (const std::string exit : {"exit:0", "exit:3"}) {
        SCOPED_TRACE(exit);
        test::TempDir dir;
        const std::string pids = (dir / "pids").string();
        const auto run = run_to_end(
            child(), {"pidfile:" + pids, "spawn:pidfile:" + pids + ",out:up\n,sleep:600000",
                      "wait-pids:" + pids + ":2", exit});
        if (exit == "exit:0")
            EXPECT_TRUE(run.outcome.has_value()) << run.outcome.error();
        else
            EXPECT_EQ(
                run.outcome,
                std::unexpected(JobError(Failure{FailureCode::YtDlpExited, {}, "exit code 3"})));
        const std::vector<DWORD> tree = pids_in(pids);
        EXPECT_EQ(tree.size(), 2u);
        // The job's end is asynchronous; a process still there after a minute is a failure.
        for (int i = 0; i < 6000 && !still_running(tree).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto left = still_running(tree);
        end_all(left);
        EXPECT_EQ(left, std::vector<DWORD>{});
    }
}

TEST(RunnerWin32, ChildHasNoConsoleWindow) {
    const auto run = run_to_end(child(), {"console"});
    ASSERT_TRUE(run.outcome.has_value()) << run.outcome.error();
    EXPECT_EQ(run.lines, std::vector<std::string>{"console window: none"});
}

TEST(RunnerWin32, ExitCodeTexts) {
    struct Case {
        std::string op;
        Cancellable<> outcome;
    };
    const std::vector<Case> cases = {
        {"exit:0", {}},
        {"exit:1", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 1"})},
        {"exit:3", std::unexpected(Failure{FailureCode::YtDlpExited, {}, "exit code 3"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_to_end(child(), {"err:some warning\n", c.op}).outcome, c.outcome) << c.op;
}

TEST(RunnerWin32, MissingProgramGivesTheOsTextAndNoLine) {
    test::TempDir dir;
    struct Case {
        std::filesystem::path program;
        DWORD code;
    };
    const std::vector<Case> cases = {
        {dir / "yt-dlp.exe", ERROR_FILE_NOT_FOUND},
        {dir / "missing" / "yt-dlp.exe", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const auto run = run_to_end(c.program, {});
        const std::string text = os_error_text(static_cast<int>(c.code));
        EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(c.code) + ")")) << text;
        EXPECT_EQ(run.outcome,
                  std::unexpected(JobError(Failure{FailureCode::YtDlpNotStarted, {}, text})));
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(RunnerWin32, CancelEndsChildAndGrandchildThroughTheJob) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    // The grandchild inherits the output pipe, so the run cannot end while it lives.
    const std::vector<std::string> args = {"pidfile:" + pids,
                                           "spawn:pidfile:" + pids + ",out:ready\n,sleep:600000",
                                           "err:ready\n", "sleep:600000"};

    std::stop_source stop;
    LineLog lines;
    auto run = std::async(std::launch::async, [&, args] {
        return run_yt_dlp(child(), args, stop.get_token(), lines.handler());
    });
    lines.wait_for("ready", 2);
    const std::vector<DWORD> tree = pids_in(pids);
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(still_running(tree), tree);

    stop.request_stop();
    if (run.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        end_all(tree);  // so that the run can return
        ADD_FAILURE() << "the run did not end after cancel";
    }
    EXPECT_EQ(run.get(), std::unexpected(JobError(Cancelled{})));
    EXPECT_EQ(lines.lines(), std::vector<std::string>(2, "ready"));
    EXPECT_EQ(still_running(tree), std::vector<DWORD>{});
}

// The job is kill-on-close: when its owner lets go of the child (or the program ends, which
// closes the handle too), whatever the download started ends with it.
TEST(RunnerWin32, ClosingTheJobEndsEverythingInIt) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    // Declared outside the block below, because the ids are needed after the child object is gone.
    std::vector<DWORD> tree;
    {
        // Nothing here cancels or kills. The only thing that ends the processes is the destruction
        // of started at the end of the block.
        auto started = ChildProcess::start(
            child(),
            std::vector<std::string>{"pidfile:" + pids, "spawn:pidfile:" + pids + ",sleep:600000",
                                     "sleep:600000"});
        ASSERT_TRUE(started.has_value()) << started.error();
        while (pids_in(pids).size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tree = pids_in(pids);
        ASSERT_EQ(still_running(tree), tree);
    }
    // Ending is asynchronous; a tree still there after a minute is a failure.
    for (int i = 0; i < 6000 && !still_running(tree).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken once, so that the clean-up and the expectation judge the same list; asking again after
    // end_all could hide the failure.
    const auto left = still_running(tree);
    end_all(left);
    EXPECT_EQ(left, std::vector<DWORD>{});
}

// The program ended from outside (TerminateProcess, as a crash or the task manager ends it):
// the system closes its handle to the job, which ends everything in it.
TEST(RunnerWin32, TreeEndsWhenTheProgramIsKilled) {
    test::TempDir dir;
    const std::string pids = (dir / "pids").string();
    const std::filesystem::path starter = executable_dir().value() / KORVANE_TREE_STARTER;
    std::wstring command_line = L"\"" + starter.wstring() + L"\" \"" + child().wstring() +
                                L"\" \"pidfile:" + to_wide(pids) + L"\" \"spawn:pidfile:" +
                                to_wide(pids) + L",sleep:600000\" \"sleep:600000\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(starter.wstring().c_str(), command_line.data(), nullptr, nullptr,
                                 FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info));
    ::CloseHandle(info.hThread);
    while (pids_in(pids).size() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<DWORD> tree = pids_in(pids);
    ASSERT_EQ(still_running(tree), tree);

    ::TerminateProcess(info.hProcess, 1);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    ::CloseHandle(info.hProcess);
    // Ending is asynchronous; a tree still there after a minute is a failure.
    for (int i = 0; i < 6000 && !still_running(tree).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto left = still_running(tree);
    end_all(left);
    EXPECT_EQ(left, std::vector<DWORD>{});
}

}  // namespace
}  // namespace korvane
