// Times the yt-dlp runner with the test child standing in for yt-dlp:
//   pipeline: 1,000,000 progress lines, from spawn to the last line handed over, against
//             the same bytes through `cat > /dev/null`;
//   cancel:   from the stop request to the run's return with the whole process tree gone
//             (the run returns only once no process holds the output pipe or after it has
//             stopped its reader), median of 20, for every way the tree can stand when Cancel
//             comes; and App::shut_down, from the call to its return, with a download running;
//   stuck:    the same, with a process of the tree in uninterruptible sleep (state D: the
//             parent of a vfork child that sleeps) and 300 idle processes on the machine.
// Usage: korvane_runner_bench [pipeline|cancel|stuck]...
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.h"
#include "support/proc_files.h"
#include "yt_dlp/runner.h"

namespace {

using Clock = std::chrono::steady_clock;

extern "C" char** environ;

const std::filesystem::path kChild = KORVANE_TEST_CHILD;
constexpr int kLines = 1'000'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from the start of the run to the last of kLines lines handed over.
double time_runner_pipeline() {
    int lines = 0;
    double last_line = 0;
    const auto start = Clock::now();
    const auto outcome =
        korvane::run_yt_dlp(kChild, {"progress:" + std::to_string(kLines)}, std::stop_token{},
                            [&](std::string_view, korvane::OutputStream) {
                                if (++lines == kLines) last_line = seconds_since(start);
                            });
    if (!outcome || lines != kLines) {
        std::fprintf(stderr, "pipeline run failed: %d lines, %s\n", lines,
                     outcome ? "ok" : korvane::error_text(outcome.error()).c_str());
        std::exit(1);
    }
    return last_line;
}

double time_cat_floor() {
    const std::string command =
        "'" + kChild.string() + "' progress:" + std::to_string(kLines) + " | cat > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "floor command failed\n");
        std::exit(1);
    }
    return seconds_since(start);
}

void pipeline() {
    constexpr int kRounds = 5;
    std::vector<double> runner;
    std::vector<double> floor;
    for (int i = 0; i < kRounds; ++i) {
        runner.push_back(time_runner_pipeline());
        floor.push_back(time_cat_floor());
    }
    const double runner_rate = kLines / median(runner);
    const double floor_rate = kLines / median(floor);
    std::printf("pipeline: %d progress lines, median of %d\n", kLines, kRounds);
    std::printf("  runner, spawn to last line:      %.3f s, %.2f M lines/s\n", median(runner),
                runner_rate / 1e6);
    std::printf("  floor, cat > /dev/null:          %.3f s, %.2f M lines/s\n", median(floor),
                floor_rate / 1e6);
    std::printf("  ratio runner/floor (lines/s):    %.2f\n", runner_rate / floor_rate);
}

bool any_live_process_mentions(const std::string& marker) {
    return !korvane::test::live_processes_mentioning(marker).empty();
}

std::size_t pids_written(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (int pid; in >> pid;)
        ++n;
    return n;
}

int first_pid(const std::string& path) {
    std::ifstream in(path);
    int pid = 0;
    in >> pid;
    return pid;
}

void wait_for_pids(const std::string& path, std::size_t count) {
    while (pids_written(path) < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One way the tree can stand when Cancel comes.
struct CancelPath {
    std::string name;
    std::function<std::vector<std::string>(const std::string& pids)> args;
    std::size_t processes;   // how many write their pid before the cancel
    bool child_exits_first;  // cancel once the runner has reaped the child
    bool cancel_before_start = false;
    bool stuck = false;  // cancel once a process of the tree is in state D
};

const std::vector<CancelPath>& cancel_paths() {
    static const std::vector<CancelPath> paths = {
        {"running: 4 processes, one left the group and ignores SIGTERM",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p,
                 "spawn:pidfile:" + p + ",sleep:600000",
                 "spawn:setsid,ignore-term,pidfile:" + p + ",spawn:pidfile:" + p +
                     ";sleep:600000,sleep:600000",
                 "sleep:600000",
             };
         },
         4, false},
        {"running: a double-forked daemon that let go of the output",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p,
                 "spawn:daemon,close-stdio,ignore-term,pidfile:" + p + ",sleep:600000",
                 "sleep:600000"};
         },
         2, false},
        {"exited: a child in the group holds the output",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "pidfile:" + p, "spawn:ignore-term,pidfile:" + p + ",sleep:600000", "exit:0"};
         },
         2, true},
        {"exited: a double fork with setsid holds the output",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "daemon", "ignore-term",
                                             "pidfile:" + p, "sleep:600000"};
         },
         2, true},
        {"pending: cancel sent before the start",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "spawn:pidfile:" + p + ",sleep:600000",
                                             "sleep:600000"};
         },
         0, false, true},
    };
    return paths;
}

// A process in D as the tree stands: the vfork's parent, seen in /proc before the cancel.
void wait_for_uninterruptible(const std::string& pids) {
    for (;;) {
        std::ifstream in(pids);
        for (int pid; in >> pid;)
            if (korvane::test::state_of(pid) == 'D') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The trees of cancel_paths with a process in uninterruptible sleep.
const std::vector<CancelPath>& stuck_paths() {
    static const std::vector<CancelPath> paths = {
        {"running: the child in D, its vfork child asleep",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "vfork-sleep:600000"};
         },
         1, false, false, true},
        {"running: a grandchild that left the group in D",
         [](const std::string& p) {
             return std::vector<std::string>{
                 "spawn:setsid,ignore-term,pidfile:" + p + ",vfork-sleep:600000", "sleep:600000"};
         },
         1, false, false, true},
        {"exited: a double-forked daemon in D holds the output",
         [](const std::string& p) {
             return std::vector<std::string>{"pidfile:" + p, "daemon", "ignore-term",
                                             "pidfile:" + p, "vfork-sleep:600000"};
         },
         2, true, false, true},
    };
    return paths;
}

// Seconds from the stop request to the run's return (for a pending cancel: from the start
// of the run), failing if the outcome is not a cancel or a process is left.
double time_cancel(const CancelPath& path, int round) {
    const std::string pids =
        (std::filesystem::temp_directory_path() /
         ("korvane-cancel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(round)))
            .string();
    std::filesystem::remove(pids);
    std::stop_source stop;
    if (path.cancel_before_start) stop.request_stop();
    auto start = Clock::now();
    auto running = std::async(std::launch::async, [&stop, args = path.args(pids)] {
        return korvane::run_yt_dlp(kChild, args, stop.get_token(),
                                   [](std::string_view, korvane::OutputStream) {});
    });
    if (!path.cancel_before_start) {
        wait_for_pids(pids, path.processes);
        if (path.child_exits_first) {
            const std::string proc = "/proc/" + std::to_string(first_pid(pids));
            while (std::filesystem::exists(proc))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (path.stuck) wait_for_uninterruptible(pids);
        // Cancel lands at a random moment, as a click would.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 2500 % 50000));
        start = Clock::now();
        stop.request_stop();
    }
    const auto outcome = running.get();
    const double elapsed = seconds_since(start);
    if (outcome || !korvane::is_cancelled(outcome.error()) || any_live_process_mentions(pids)) {
        std::fprintf(stderr, "cancel (%s) round %d: outcome \"%s\", process left: %s\n",
                     path.name.c_str(), round,
                     outcome ? "success" : korvane::error_text(outcome.error()).c_str(),
                     any_live_process_mentions(pids) ? "yes" : "no");
        std::system(
            ("ps -eo pid,ppid,pgid,sid,stat,args | grep '" + pids + "' | grep -v grep").c_str());
        std::exit(1);
    }
    std::filesystem::remove(pids);
    return elapsed;
}

// Seconds that App::shut_down takes with a download running whose tree left the group.
double time_shut_down(int round) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("korvane-shutdown-bench-" + std::to_string(::getpid()) + "-" + std::to_string(round));
    std::filesystem::create_directories(dir / "tools");
    const std::string pids = (dir / "pids").string();
    {
        std::ofstream script(dir / "tools" / "yt-dlp");
        script << "#!/bin/sh\nexec '" << kChild.string() << "' pidfile:" << pids
               << " spawn:setsid,ignore-term,pidfile:" << pids << ",sleep:600000 sleep:600000\n";
    }
    ::chmod((dir / "tools" / "yt-dlp").c_str(), 0755);
    korvane::AppServices services;
    services.tools.directory = dir / "tools";
    korvane::App app(std::move(services));
    app.edit_settings().url = "https://example.invalid/clip";
    app.edit_settings().output_directory = (dir / "out").string();
    app.queue_links();
    wait_for_pids(pids, 2);
    std::this_thread::sleep_for(std::chrono::microseconds(round * 2500 % 50000));
    const auto start = Clock::now();
    app.shut_down();
    const double elapsed = seconds_since(start);
    if (app.is_downloading() || any_live_process_mentions(pids)) {
        std::fprintf(stderr, "shut_down round %d: still downloading or a process left\n", round);
        std::exit(1);
    }
    std::filesystem::remove_all(dir);
    return elapsed;
}

void print_times(const std::string& name, const std::vector<double>& times) {
    std::printf("  %-62s median %6.1f ms, min %6.1f ms, max %6.1f ms\n", name.c_str(),
                median(times) * 1e3, *std::min_element(times.begin(), times.end()) * 1e3,
                *std::max_element(times.begin(), times.end()) * 1e3);
}

void stuck() {
    constexpr int kRounds = 5;
    constexpr int kIdle = 300;
    korvane::test::IdleProcesses idle(kIdle);
    DIR* proc = ::opendir("/proc");
    int processes = 0;
    while (const dirent* entry = ::readdir(proc))
        processes += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
    ::closedir(proc);
    std::printf(
        "stuck: cancel with a process of the tree in state D, %d idle processes started "
        "(%d on the machine), %d rounds each, no process left\n",
        kIdle, processes, kRounds);
    int round = 0;
    for (const auto& path : stuck_paths()) {
        std::vector<double> times;
        for (int i = 0; i < kRounds; ++i)
            times.push_back(time_cancel(path, round++));
        print_times(path.name, times);
    }
}

void cancel() {
    constexpr int kRounds = 20;
    std::printf(
        "cancel: stop request to the run's return, tree gone, %d rounds each, no "
        "process left\n",
        kRounds);
    int round = 0;
    for (const auto& path : cancel_paths()) {
        std::vector<double> times;
        for (int i = 0; i < kRounds; ++i)
            times.push_back(time_cancel(path, round++));
        print_times(path.name, times);
    }
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i)
        times.push_back(time_shut_down(i));
    print_times("closing the window: App::shut_down with a download running", times);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> what(argv + 1, argv + argc);
    if (what.empty()) what = {"pipeline", "cancel"};
    for (const auto& w : what) {
        if (w == "pipeline") {
            pipeline();
        } else if (w == "cancel") {
            cancel();
        } else if (w == "stuck") {
            stuck();
        } else {
            std::fprintf(stderr, "unknown benchmark: %s\n", w.c_str());
            return 2;
        }
    }
    return 0;
}
