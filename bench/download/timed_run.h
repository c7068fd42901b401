// Running programs to their end for the download benchmarks: wall time, and the CPU time of the
// program and everything it started.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::bench {

struct Timed {
    double seconds = 0;      // wall time
    double cpu_seconds = 0;  // user and system time of the program and all it started
    bool ok = false;         // exit status 0
};

inline double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs argv (looked up on PATH) with stdout and stderr into output_file (an absolute path) and
// waits for it; in working_directory unless that is empty.
inline Timed timed_run(const std::vector<std::string>& argv,
                       const std::string& output_file = "/dev/null",
                       const std::string& working_directory = {}) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());

    Timed timed;
    const double cpu0 = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return timed;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed.cpu_seconds = children_cpu_seconds() - cpu0;
    timed.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return timed;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load average over the last minute, for the figures' context on a shared machine.
inline std::string load_average() {
    std::string text = read_text("/proc/loadavg");
    return text.substr(0, text.find(' '));
}

}  // namespace korvane::bench
