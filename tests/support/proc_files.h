// Linux's /proc as the runner's tests and bench read it: whole small files, read with read(2)
// so that a process that ends in the middle of the read gives an empty text, not an error; and
// idle processes that fill the machine for the tests of a cancel.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::test {

// A file under /proc, whole; empty when it is gone, also in the middle of the read.
inline std::string read_proc_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The state letter of a process ("R", "S", "D", "T", "Z", ...), or 0 once it has gone.
inline char state_of(int pid) {
    const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Pids of live processes (not zombies: an init that reaps slowly is not our concern) whose
// command line mentions marker.
inline std::vector<int> live_processes_mentioning(const std::string& marker) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (read_proc_file("/proc/" + name + "/cmdline").find(marker) == std::string::npos)
            continue;
        const int pid = std::stoi(name);
        if (const char state = state_of(pid); state != 0 && state != 'Z') found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// "pid 12 (T, parent 1, group 12): ARGS", for a failure that names a process left behind.
inline std::string describe_process(int pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::string stat = read_proc_file(dir + "/stat");
    const std::size_t close = stat.rfind(')');
    std::istringstream fields(close == std::string::npos ? "" : stat.substr(close + 1));
    std::string state, parent, group;
    fields >> state >> parent >> group;
    std::string args = read_proc_file(dir + "/cmdline");
    std::replace(args.begin(), args.end(), '\0', ' ');
    return "pid " + std::to_string(pid) + " (" + state + ", parent " + parent + ", group " + group +
           "): " + args;
}

// Idle processes that only add to the machine's count, ended and reaped when dropped.
class IdleProcesses {
  public:
    explicit IdleProcesses(int count) {
        char sleep[] = "sleep";
        char forever[] = "600";
        char* argv[] = {sleep, forever, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid;
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                pids_.push_back(pid);
        }
    }
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;
    ~IdleProcesses() {
        for (const pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    std::size_t size() const { return pids_.size(); }

  private:
    std::vector<pid_t> pids_;
};

}  // namespace korvane::test
