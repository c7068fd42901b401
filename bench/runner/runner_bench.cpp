// Times the yt-dlp runner with the test child standing in for yt-dlp:
//   pipeline: 1,000,000 progress lines, from spawn to the last line handed over, against the
//             same child's lines through a pipe into `cat > /dev/null` (both spawned without a
//             shell), beside what bounds that floor: the child making its lines into /dev/null,
//             and `cat` reading the same lines from a file;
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

// Sorts its own copy, so the caller's order stays. An even count averages the two middle values:
// for 20 values those at indexes 9 and 10. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first;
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

// Spawns argv without a shell, stdin from in_fd (or /dev/null), stdout to out_fd (or
// /dev/null); its pid.
pid_t spawn_plain(const std::vector<std::string>& argv, int in_fd, int out_fd) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
        std::exit(1);
    }
    return pid;
}

bool exited_well(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::vector<std::string> kChildArgv{kChild.string(), "progress:" + std::to_string(kLines)};

// The floor of the runner's pipeline: the child's lines through a pipe into cat, until cat has
// read the last (spawned as the runner spawns, without a shell: a shell's start is no part of
// a pipe's cost).
double time_cat_floor() {
    const auto start = Clock::now();
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::exit(1);
    const pid_t child = spawn_plain(kChildArgv, -1, pipe_fds[1]);
    const pid_t cat = spawn_plain({"cat"}, pipe_fds[0], -1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (!exited_well(child) || !exited_well(cat)) {
        std::fprintf(stderr, "floor command failed\n");
        std::exit(1);
    }
    return seconds_since(start);
}

// What bounds that floor: the child making its lines, straight into /dev/null.
double time_child_alone() {
    const auto start = Clock::now();
    if (!exited_well(spawn_plain(kChildArgv, -1, -1))) std::exit(1);
    return seconds_since(start);
}

// cat alone, reading the same lines from a file (in the page cache) into /dev/null.
double time_cat_of_file(const std::string& file) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const auto start = Clock::now();
    const bool ok = exited_well(spawn_plain({"cat"}, in, -1));
    const double seconds = seconds_since(start);
    ::close(in);
    if (!ok) std::exit(1);
    return seconds;
}

void pipeline() {
    constexpr int kRounds = 5;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("korvane-pipeline-lines-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    {
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || !exited_well(spawn_plain(kChildArgv, -1, out))) std::exit(1);
        ::close(out);
    }
    std::vector<double> runner, floor, child_alone, cat_file;
    for (int i = 0; i < kRounds; ++i) {
        runner.push_back(time_runner_pipeline());
        floor.push_back(time_cat_floor());
        child_alone.push_back(time_child_alone());
        cat_file.push_back(time_cat_of_file(file));
    }
    std::filesystem::remove(file);
    const auto rate = [](const std::vector<double>& times) { return kLines / median(times); };
    std::printf("pipeline: %d progress lines, median of %d; %u cores, load average %s\n", kLines,
                kRounds, std::thread::hardware_concurrency(), load_average().c_str());
    std::printf("  runner, spawn to last line:            %.3f s, %.2f M lines/s\n", median(runner),
                rate(runner) / 1e6);
    std::printf("  floor, child | cat > /dev/null:        %.3f s, %.2f M lines/s\n", median(floor),
                rate(floor) / 1e6);
    std::printf("  ratio runner/floor (lines/s):          %.2f\n", rate(runner) / rate(floor));
    std::printf("  the child alone, > /dev/null:          %.3f s, %.2f M lines/s\n",
                median(child_alone), rate(child_alone) / 1e6);
    std::printf("  cat of the same lines from a file:     %.3f s, %.2f M lines/s\n",
                median(cat_file), rate(cat_file) / 1e6);
}

bool any_live_process_mentions(const std::string& marker) {
    return !korvane::test::live_processes_mentioning(marker).empty();
}

// Counts numbers until the first read that fails, so a file that does not exist yet counts as 0
// and wait_for_pids can poll before the child has made it.
std::size_t pids_written(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (int pid; in >> pid;)
        ++n;
    return n;
}

// The paths put "pidfile:" first in the child's arguments, so the first number is the pid of the
// child itself. The result is 0 if nothing can be read.
int first_pid(const std::string& path) {
    std::ifstream in(path);
    int pid = 0;
    in >> pid;
    return pid;
}

// Polls each millisecond with no time limit: count must not exceed the number of processes that
// write their pid, or this never returns.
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
             // The four pids are the child, a process spawned in its group, the one that calls
             // setsid, and that one's own child. The innermost spawn parts its steps with ';'
             // because ',' already parts those of the spawn around it.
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
             // The file gets two pids: one written before the step "daemon" and one after it. The
             // first belongs to the process that goes away, and its end is what time_cancel waits
             // for.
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

// Expects at least one time, since the results of min_element and max_element are dereferenced.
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
