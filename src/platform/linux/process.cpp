#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error.h"

extern char** environ;

namespace korvane {

namespace {

// A file descriptor, closed when dropped.
class Fd {
  public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

struct Pipe {
    Fd read;
    Fd write;
};

// A descriptor above the three standard ones, so that the child's dup2 onto 1 and 2 can never
// overwrite it (a program started without stdio gets 0..2 for its first files).
std::expected<Fd, std::string> above_stdio(Fd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return std::unexpected(last_os_error_text());
    return Fd(moved);
}

// Both ends close-on-exec, so no other child started meanwhile inherits them.
std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
    auto read = above_stdio(Fd(fds[0]));
    auto write = above_stdio(Fd(fds[1]));
    if (!read) return std::unexpected(read.error());
    if (!write) return std::unexpected(write.error());
    return Pipe{std::move(*read), std::move(*write)};
}

// "pipe:[inode]", as /proc/<pid>/fd/<n> names a descriptor of this pipe.
std::string pipe_link_text(const Fd& fd) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    return "pipe:[" + std::to_string(info.st_ino) + "]";
}

std::string default_search_path() {
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/usr/bin:/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

// The program's folder as a PATH entry, or empty when there is none to add. Absolute, since a
// relative entry would be searched from whatever folder the child is in. PATH has no way to
// quote its ':', so a folder whose path holds one is named through a descriptor of ours under
// /proc instead, which holds none; folder_fd keeps it open for as long as the child may look.
std::string tool_folder_entry(const std::filesystem::path& program, Fd& folder_fd) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(program, error).parent_path();
    if (error || folder.empty()) return {};
    if (folder.string().find(':') == std::string::npos) return folder.string();
    folder_fd = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) return {};
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(folder_fd.get());
}

// The variable that marks a tree: what a process of it starts inherits it, so that once the
// child has ended, a process that left its group and its pipes is still known as of its tree.
constexpr std::string_view kTreeMarkName = "KORVANE_TREE=";

// "KORVANE_TREE=<32 hex digits>", made afresh for each child; empty should the system give no
// random bytes (the mark is then not looked for).
std::string make_tree_mark() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    std::string mark(kTreeMarkName);
    constexpr char kHex[] = "0123456789abcdef";
    for (const unsigned char byte : bytes) {
        mark.push_back(kHex[byte >> 4]);
        mark.push_back(kHex[byte & 15]);
    }
    return mark;
}

// Ours, with the program's folder first on PATH (yt-dlp on Linux looks for ffmpeg and deno
// only on PATH, while they live beside it) and the tree's mark in place of any inherited one.
std::vector<std::string> child_environment(const std::string& folder, const std::string& mark) {
    std::vector<std::string> env;
    bool path_done = folder.empty();
    if (!mark.empty()) env.push_back(mark);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(kTreeMarkName)) continue;
        if (!path_done && text.starts_with("PATH=")) {
            const std::string_view rest = text.substr(5);
            env.push_back("PATH=" + folder + (rest.empty() ? "" : ":") + std::string(rest));
            path_done = true;
        } else {
            env.emplace_back(text);
        }
    }
    if (!path_done) env.push_back("PATH=" + folder + ":" + default_search_path());
    return env;
}

ExitStatus exit_status_of(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::string text = "signal: " + std::to_string(signal);
        if (const char* name = ::sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
        return {false, std::move(text)};
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return {code == 0, "exit code: " + std::to_string(code)};
}

bool is_number(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A small file under /proc, whole; empty when it is gone, also in the middle of the read.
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

struct StatFields {
    char state = 0;  // 0 when the process or thread has gone
    pid_t group = 0;
    unsigned long long start_time = 0;  // in clock ticks after boot
};

// "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses, so look for the last
// ')'.
StatFields read_stat(const std::string& path) {
    const std::string stat = read_proc_file(path);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return {};
    std::istringstream fields(stat.substr(close + 2));
    StatFields read;
    pid_t parent = 0;
    fields >> read.state >> parent >> read.group;
    std::string skipped;
    for (int field = 6; field < 22; ++field)  // session .. itrealvalue
        fields >> skipped;
    fields >> read.start_time;
    return read;
}

// Gone, or a zombie (already without memory, descriptors or the power to do anything).
bool has_ended(char state) {
    return state == 0 || state == 'Z' || state == 'X';
}

// Cannot run code of its own, so cannot start a process: stopped, traced, ended, or in
// uninterruptible sleep (whence it returns to stop, if a stop is pending).
bool is_still(char state) {
    return has_ended(state) || state == 'T' || state == 't' || state == 'D';
}

// The names under a /proc folder that are numbers: pids, or a process's threads.
std::vector<std::string> numbered_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir))
        if (is_number(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Whether the process at /proc/<pid> has a descriptor named one of links (see pipe_link_text).
bool holds(const std::string& proc_dir, std::span<const std::string> links) {
    bool found = false;
    DIR* fds = ::opendir((proc_dir + "/fd").c_str());
    if (fds == nullptr) return false;  // gone, or not ours to look at
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.') continue;
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target);
        const std::string_view name(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n > 0 && std::find(links.begin(), links.end(), name) != links.end()) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Whether the process at /proc/<pid> started with mark among its environment's entries.
bool carries(const std::string& proc_dir, std::string_view mark) {
    if (mark.empty()) return false;
    const std::string environment = read_proc_file(proc_dir + "/environ");
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        if (std::string_view(environment).substr(at, end - at) == mark) return true;
        at = end + 1;
    }
    return false;
}

// What one look at every process found: those other than us in process group `group`, holding
// a descriptor named one of links or carrying mark, among those started at or after born (what the
// child started cannot be older than the child); and whether the look may have missed one.
struct LookAtEveryProcess {
    std::vector<pid_t> found;
    // /proc is listed first and each process read after: one that ended in between may have
    // forked just before it ended, after the listing, and its child (handed to init) is in no
    // list yet. Such an end asks for another look.
    bool missed_some = false;
};

// One look at every process on the machine, for a few times a stop, never per pass; the
// descriptors of the older ones, the most, are not read. ended_before holds the processes seen
// ended already (by an earlier look, or the child): they forked nothing since, so their end
// asks for no other look; the newly ended are added.
LookAtEveryProcess group_members_and_holders(pid_t group, std::span<const std::string> links,
                                             std::string_view mark, unsigned long long born,
                                             std::vector<pid_t>& ended_before) {
    LookAtEveryProcess look;
    const pid_t self = ::getpid();
    for (const std::string& name : numbered_entries("/proc")) {
        const pid_t pid = std::stoi(name);
        if (pid == self) continue;
        const std::string dir = "/proc/" + name;
        const StatFields stat = read_stat(dir + "/stat");
        if (has_ended(stat.state)) {
            // Gone already (start time unknown), or a zombie as young as the tree.
            const bool could_be_ours = stat.state == 0 || stat.start_time >= born;
            if (could_be_ours &&
                std::find(ended_before.begin(), ended_before.end(), pid) == ended_before.end()) {
                ended_before.push_back(pid);
                look.missed_some = true;
            }
            continue;
        }
        if (stat.start_time < born) continue;
        if (stat.group == group || holds(dir, links) || carries(dir, mark))
            look.found.push_back(pid);
    }
    return look;
}

// How long stopping a tree may take at most, should a process of it neither stop nor sleep
// uninterruptibly (it takes a few passes; on a busy machine a process told to stop may wait
// that long to run and stop); and how long a process seen in uninterruptible sleep is given to
// leave it before it counts as still (one there for disk I/O usually leaves it at once, and
// could have been forking).
constexpr std::chrono::milliseconds kFreezeLimit{300};
constexpr std::chrono::milliseconds kUninterruptibleGrace{20};
// How long end_tree waits at most for the processes it killed to die (one stuck in
// uninterruptible sleep never does).
constexpr std::chrono::milliseconds kDeathWait{300};

}  // namespace

struct OutputPipes::Shared {
    Fd stop;      // an eventfd, readable once reading is to stop
    Fd pipes[2];  // stdout's and stderr's read ends, until taken; closed at their end
    bool taken = false;
    bool stopped = false;
    int last = kStderr;  // the pipe read last: when both have bytes, the other goes first
    // What is still read once stopped, should a writer that could not be ended keep writing.
    std::size_t left_after_stop = std::size_t{2} << 20;
};

struct ChildProcess::Native {
    pid_t pid = -1;
    std::optional<ExitStatus> status;  // set once reaped; the pid is then no longer ours
    Fd folder;                         // the program's folder, while PATH names it through us
    Fd lifeline;  // closed when we go: the watchdog then ends what carries the mark
    std::vector<std::string> pipe_links;          // how /proc names the two output pipes
    std::string mark;                             // the tree's mark in its environment
    unsigned long long start_time = 0;            // the child's, as /proc gives it
    std::shared_ptr<OutputPipes::Shared> output;  // the pipes and the stop
    bool frozen = false;
    // Processes found and stopped by freeze_tree, the child not among them; each is killed
    // before it is forgotten.
    std::vector<pid_t> tree;
    // Process groups made by the tree, stopped as a whole.
    std::vector<pid_t> groups;
    // Threads of the tree seen in uninterruptible sleep, and since when.
    std::vector<std::pair<pid_t, std::chrono::steady_clock::time_point>> uninterruptible;
    // Processes that a look at every process may see ended without having missed a fork of
    // theirs: the child and the tree, still before the look began, and those already seen
    // ended by an earlier look.
    std::vector<pid_t> ended_before_look;

    ~Native() {
        // Stopped by us and not yet ended: killed rather than left stopped for good.
        kill_tree();
        // Reap a child that has already ended, so that no zombie is left behind.
        if (!status && pid > 0) ::waitpid(pid, nullptr, WNOHANG);
    }

    // Gone, or a zombie not yet reaped: its orphans have gone to init, beyond the walk of its
    // descendants.
    bool child_has_ended() const {
        return status.has_value() ||
               has_ended(read_stat("/proc/" + std::to_string(pid) + "/stat").state);
    }

    bool note(pid_t found) {
        if (found == pid || std::find(tree.begin(), tree.end(), found) != tree.end()) return false;
        ::kill(found, SIGSTOP);
        tree.push_back(found);
        return true;
    }

    // Stops process group `group` as a whole, once, when one of the tree made it (its id is a pid
    // of the tree) and it is not ours. A stop sent to a group also reaches the child of a fork
    // under way in it, and a group's members cannot leave it once stopped: so nothing forked
    // in it before the kill can slip by unseen, however early the stop came.
    bool note_group(pid_t group) {
        if (group <= 1 || group == ::getpgrp()) return false;
        if (std::find(groups.begin(), groups.end(), group) != groups.end()) return false;
        const bool made_by_tree =
            (group == pid && !status) || std::find(tree.begin(), tree.end(), group) != tree.end();
        if (!made_by_tree) return false;
        ::kill(-group, SIGSTOP);
        groups.push_back(group);
        return true;
    }

    // Whether a thread in state counts as unable to start a process. One in uninterruptible
    // sleep does once it has been there kUninterruptibleGrace (one there for disk I/O usually
    // leaves it at once, and could have been forking; a vfork parent stays there while its
    // child, which is in the tree, is stopped).
    bool thread_is_still(pid_t task, char state, std::chrono::steady_clock::time_point now) {
        const auto seen = std::find_if(uninterruptible.begin(), uninterruptible.end(),
                                       [&](const auto& entry) { return entry.first == task; });
        if (state != 'D') {
            if (seen != uninterruptible.end()) uninterruptible.erase(seen);
            return is_still(state);
        }
        if (seen == uninterruptible.end()) {
            uninterruptible.emplace_back(task, now);
            return false;
        }
        return now - seen->second >= kUninterruptibleGrace;
    }

    // Stops the child and every process of its tree and notes them, before anything is
    // killed: a killed parent hands its children to another, after which they are no longer
    // ours to find. The tree: the child and its descendants (none can leave them while it
    // runs, since it is a subreaper), walked from the child through each thread's children;
    // once the child has ended, what is still in its group, whoever holds one of its output
    // pipes and whoever carries its mark (found by a look at every process), with their
    // descendants. Costs passes over the tree, and once the child has ended a look or two at every
    // process, never a look per pass; at most kFreezeLimit whatever the tree's state.
    void freeze_tree() {
        if (frozen) return;
        frozen = true;
        if (!status) {
            ::kill(pid, SIGSTOP);
            note_group(pid);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto tasks_of = [this](std::size_t i) {
            return "/proc/" + std::to_string(i == 0 ? pid : tree[i - 1]) + "/task/";
        };
        // A process may fork (and its parent exit) before its SIGSTOP lands, so walk until a
        // pass finds everyone still and then no one new. The states first, all of them: from
        // the moment all are still, no one known forks or hands a child over any more (a
        // zombie has already handed its children on, to the child while it runs), so the
        // children read after that are the whole tree below them.
        for (int pass = 0;; ++pass) {
            const auto now = std::chrono::steady_clock::now();
            const auto elapsed = now - start;
            bool settled = true;
            // Index 0 is the child (while it is ours), then the tree, as it grows in the pass.
            for (std::size_t i = status ? 1 : 0; i <= tree.size(); ++i) {
                const std::string tasks = tasks_of(i);
                for (const std::string& task : numbered_entries(tasks)) {
                    const StatFields stat = read_stat(tasks + task + "/stat");
                    if (!thread_is_still(std::stoi(task), stat.state, now)) {
                        settled = false;
                        // The kernel continues a stopped group that its parents' end left
                        // orphaned (SIGHUP, then SIGCONT): stopped again.
                        if (stat.state != 'D') ::kill(i == 0 ? pid : tree[i - 1], SIGSTOP);
                    }
                    // A member may have made a group of its own (setsid) before its stop.
                    if (!has_ended(stat.state) && note_group(stat.group)) settled = false;
                }
            }
            const bool all_still = settled;
            for (std::size_t i = status ? 1 : 0; i <= tree.size(); ++i) {
                const std::string tasks = tasks_of(i);
                for (const std::string& task : numbered_entries(tasks)) {
                    std::istringstream children(read_proc_file(tasks + task + "/children"));
                    for (pid_t child; children >> child;)
                        if (note(child)) settled = false;
                }
            }
            // Once the child has ended, its orphans went to init. Looked for only while all
            // that is known stands still: a process noted while running may still have handed
            // orphans to init before it stopped, so a look that finds someone new is followed
            // by another once they too are still, and so is one that saw a process end while
            // it looked (a daemon's middle process forks and ends at once). Usually one or two
            // looks a stop.
            if (all_still && child_has_ended()) {
                const auto known_before_look = [this](pid_t known) {
                    if (std::find(ended_before_look.begin(), ended_before_look.end(), known) ==
                        ended_before_look.end())
                        ended_before_look.push_back(known);
                };
                known_before_look(pid);
                for (const pid_t known : tree)
                    known_before_look(known);
                const LookAtEveryProcess look =
                    group_members_and_holders(pid, pipe_links, mark, start_time, ended_before_look);
                for (const pid_t found : look.found)
                    if (note(found)) settled = false;
                if (look.missed_some) settled = false;
            }
            if (settled || elapsed >= kFreezeLimit) break;
            if (pass < 10)
                ::sched_yield();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Kills what freeze_tree noted, then waits a little for it to die, so that none of it is
    // still there on return, also what holds no pipe that would tell the readers. Stopped
    // processes cannot exit by themselves, so those that left the group (setsid) or outlived
    // the child are still alive under the pids noted for them.
    void kill_tree() {
        // The groups first, each while a process of ours is in it: its id cannot name another
        // group then.
        const auto vouched_for = [this](pid_t group) {
            if (group == pid && !status) return true;
            return std::any_of(tree.begin(), tree.end(), [&](pid_t found) {
                return read_stat("/proc/" + std::to_string(found) + "/stat").group == group;
            });
        };
        std::erase_if(groups, [&](pid_t group) { return !vouched_for(group); });
        for (const pid_t group : groups)
            ::kill(-group, SIGKILL);
        groups.clear();
        uninterruptible.clear();
        ended_before_look.clear();
        for (const pid_t found : tree)
            ::kill(found, SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + kDeathWait;
        // A killed process shows uninterruptible sleep on its way out too (a vfork parent's
        // wait gives way to the kill as well), so that state is no sign of one that cannot die:
        // each is waited for, up to the deadline.
        while (!tree.empty() && std::chrono::steady_clock::now() < deadline) {
            std::erase_if(tree, [&](pid_t found) {
                return has_ended(read_stat("/proc/" + std::to_string(found) + "/stat").state);
            });
            if (tree.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        tree.clear();
        frozen = false;  // a later call looks again
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

namespace {

// Blocks every signal of the calling thread while alive, so that no handler of ours runs in a
// vfork child, which shares our memory until it execs.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
    }
    ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

// The watchdog's work, in a fork of this threaded program: raw system calls only (no allocation,
// no lock, nothing a sanitizer wraps), on buffers of its own stack.
namespace watchdog {

long call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    return ::syscall(number, a, b, c, d);
}

// Whether the file at path (a NUL-terminated /proc path) holds mark.
bool file_holds(const char* path, const char* mark, std::size_t mark_size) {
    const long fd = call(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    std::size_t kept = 0;  // the end of the last read, where a mark may have begun
    bool found = false;
    for (;;) {
        const long n = call(SYS_read, fd, reinterpret_cast<long>(buffer + kept),
                            static_cast<long>(sizeof buffer - kept));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t size = kept + static_cast<std::size_t>(n);
        if (::memmem(buffer, size, mark, mark_size) != nullptr) {
            found = true;
            break;
        }
        kept = std::min(size, mark_size - 1);
        ::memmove(buffer, buffer + size - kept, kept);
    }
    call(SYS_close, fd);
    return found;
}

// One pass over every process: kills those whose environment holds mark; how many it killed.
int kill_marked(const char* mark, std::size_t mark_size, long self) {
    const long proc = call(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc"),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return 0;
    int killed = 0;
    alignas(8) char entries[8192];
    for (;;) {
        const long n = call(SYS_getdents64, proc, reinterpret_cast<long>(entries), sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name
            unsigned short length;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            at += length;
            long pid = 0;
            bool number = *name != '\0';
            for (const char* c = name; *c != '\0'; ++c) {
                if (*c < '0' || *c > '9') number = false;
                pid = pid * 10 + (*c - '0');
            }
            if (!number || pid == self) continue;
            char path[40] = "/proc/";
            std::size_t end = 6;
            for (const char* c = name; *c != '\0' && end < 24; ++c)
                path[end++] = *c;
            std::memcpy(path + end, "/environ", 9);
            // Through a descriptor of the process taken before its environment is read, so
            // that a pid taken over meanwhile by another process is never signalled.
            const long process = call(SYS_pidfd_open, pid, 0);
            if (file_holds(path, mark, mark_size)) {
                if (process >= 0)
                    call(SYS_pidfd_send_signal, process, SIGKILL, 0, 0);
                else
                    call(SYS_kill, pid, SIGKILL);  // a kernel without pidfd_open (before 5.3)
                ++killed;
            }
            if (process >= 0) call(SYS_close, process);
        }
    }
    call(SYS_close, proc);
    return killed;
}

// Waits until the lifeline closes (this program has died, or its ChildProcess was dropped),
// then kills every process that carries the tree's mark, pass after pass until one finds none
// (what one of them forked meanwhile carries it too), and ends.
[[noreturn]] void watch(int lifeline, const char* mark, std::size_t mark_size) {
    sigset_t all;
    sigfillset(&all);
    call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all), 0, NSIG / 8);
    call(SYS_setsid);  // no terminal's signals, no group of ours
    // Only the lifeline: a copy of another descriptor (an output pipe above all) held here
    // would keep it open.
    if (lifeline != 3) call(SYS_dup3, lifeline, 3, 0);
    call(SYS_close_range, 4, ~0U, 0);
    char byte;
    for (;;) {
        const long n = call(SYS_read, 3, reinterpret_cast<long>(&byte), 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    const long self = call(SYS_getpid);
    for (int pass = 0; pass < 100 && kill_marked(mark, mark_size, self) > 0; ++pass) {
        const timespec pause{0, 1'000'000};
        call(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
    }
    call(SYS_exit_group, 0);
    __builtin_unreachable();
}

}  // namespace watchdog

// Starts the tree's watchdog, a process apart from the tree and from us (a double fork: init
// or the nearest subreaper adopts it) that holds the read end of a pipe whose write end,
// lifeline, is ours alone: when it closes, because this program died, however (kill -9
// included), or because the ChildProcess went, the watchdog ends whatever carries mark.
// Best effort: without it, the tree is still ended as before, but not after a kill -9.
Fd start_watchdog(const std::string& mark) {
    if (mark.empty()) return Fd();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fd();
    Fd read_end(fds[0]);
    Fd lifeline(fds[1]);
    const long first = ::syscall(SYS_fork);
    if (first < 0) return Fd();
    if (first == 0) {
        if (::syscall(SYS_fork) != 0) ::syscall(SYS_exit_group, 0);
        watchdog::watch(read_end.get(), mark.data(), mark.size());
    }
    while (::waitpid(static_cast<pid_t>(first), nullptr, 0) < 0 && errno == EINTR) {
    }
    return lifeline;
}

// The child's side of start, between vfork and exec: system calls only. A failure is reported
// as its errno on report, which exec closes on success.
[[noreturn]] void become_child(const char* program, char* const* argv, char* const* envp,
                               const char* directory, int out, int err, int report, pid_t parent) {
    ::setpgid(0, 0);  // a new group led by the child
    // Killed when the thread that started it ends, so also when this program is killed (-9
    // included). Kept across exec. Should the parent have died before this, it is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != parent) ::_exit(127);
    // dup2 onto 1 and 2 clears close-on-exec on the copies only. A pipe each, so that what a
    // page makes yt-dlp print on stdout can never pass for what it reports on stderr.
    if ((directory == nullptr || ::chdir(directory) == 0) && ::dup2(out, STDOUT_FILENO) >= 0 &&
        ::dup2(err, STDERR_FILENO) >= 0) {
        // Default dispositions (e.g. for a SIGPIPE we ignore) and no blocked signal.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &default_action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Orphans of the tree become the child's, not init's, while it runs: a double fork or
        // a setsid cannot take a process out of its reach. Kept across exec.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
        ::execve(program, argv, envp);
    }
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(
    const std::filesystem::path& program, std::span<const std::string> args,
    const std::filesystem::path& working_directory) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    Fd stop_event(::eventfd(0, EFD_CLOEXEC));
    if (stop_event.get() < 0) return std::unexpected(last_os_error_text());

    Fd folder_fd;
    std::string mark = make_tree_mark();
    std::vector<std::string> env = child_environment(tool_folder_entry(program, folder_fd), mark);
    // Before the child, so that nothing of its tree is ever without one.
    Fd lifeline = start_watchdog(mark);

    // Absolute, so that a change of directory does not change which program runs.
    std::error_code ignored;
    const std::filesystem::path absolute_program =
        working_directory.empty() ? program : std::filesystem::absolute(program, ignored);
    const std::string program_text = absolute_program.string();
    const std::string directory_text = working_directory.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_text.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    auto report = make_pipe();  // the child's exec error, if any
    if (!report) return std::unexpected(report.error());

    // vfork rather than posix_spawn, which has no way to make the child a subreaper; cheap
    // whatever our size. (Where a sanitizer turns it into fork, the report pipe still works.)
    pid_t pid = -1;
    const pid_t parent = ::getpid();
    {
        AllSignalsBlocked blocked;
        pid = ::vfork();
        if (pid == 0)
            become_child(program_text.c_str(), argv.data(), envp.data(),
                         working_directory.empty() ? nullptr : directory_text.c_str(),
                         out->write.get(), err->write.get(), report->write.get(), parent);
    }
    if (pid < 0) return std::unexpected(last_os_error_text());
    report->write.reset();
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report->read.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        ::waitpid(pid, nullptr, 0);
        return std::unexpected(os_error_text(exec_error));
    }

    auto native = std::make_unique<Native>();
    native->pid = pid;
    native->pipe_links = {pipe_link_text(out->read), pipe_link_text(err->read)};
    native->mark = std::move(mark);
    native->start_time = read_stat("/proc/" + std::to_string(pid) + "/stat").start_time;
    native->folder = std::move(folder_fd);
    native->lifeline = std::move(lifeline);
    native->output = std::make_shared<OutputPipes::Shared>();
    native->output->stop = std::move(stop_event);
    native->output->pipes[OutputPipes::kStdout] = std::move(out->read);
    native->output->pipes[OutputPipes::kStderr] = std::move(err->read);
    return ChildProcess(std::move(native));
}

std::optional<OutputPipes> ChildProcess::take_output() {
    if (native_->output->taken) return std::nullopt;
    native_->output->taken = true;
    return OutputPipes(native_->output);
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    if (native_->status) return native_->status;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(native_->pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(last_os_error_text());
    if (r == 0) return std::optional<ExitStatus>{};
    native_->status = exit_status_of(status);
    return native_->status;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
    if (native_->status) return *native_->status;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(native_->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(last_os_error_text());
    native_->status = exit_status_of(status);
    return *native_->status;
}

// Once reaped, the child's pid may name another process, so nothing below signals it then.

void ChildProcess::end_group() {
    native_->freeze_tree();
    if (!native_->status) ::kill(-native_->pid, SIGKILL);
}

void ChildProcess::end_process() {
    native_->freeze_tree();
    if (!native_->status) ::kill(native_->pid, SIGKILL);
}

void ChildProcess::end_tree() {
    native_->freeze_tree();
    if (!native_->status) ::kill(native_->pid, SIGKILL);
    native_->kill_tree();
}

void ChildProcess::stop_reading() {
    const std::uint64_t one = 1;
    (void)!::write(native_->output->stop.get(), &one, sizeof one);
}

OutputPipes::OutputPipes(OutputPipes&& other) noexcept = default;
OutputPipes& OutputPipes::operator=(OutputPipes&& other) noexcept = default;

// The pipes close here, not with the child, which keeps the stop for stop_reading.
OutputPipes::~OutputPipes() {
    if (!shared_) return;
    for (Fd& pipe : shared_->pipes)
        pipe.reset();
}

OutputPipes::Chunk OutputPipes::read(std::span<char> buffer) {
    if (!shared_) return {};
    Shared& s = *shared_;
    for (;;) {
        // Both pipes and the stop in one wait; once stopped, only what is there already.
        pollfd waits[3];
        int pipe_of[2];
        nfds_t count = 0;
        for (int pipe = 0; pipe < 2; ++pipe) {
            if (s.pipes[pipe].get() < 0) continue;
            pipe_of[count] = pipe;
            waits[count++] = {s.pipes[pipe].get(), POLLIN, 0};
        }
        const nfds_t pipes = count;
        if (pipes == 0) return {};
        if (!s.stopped) waits[count++] = {s.stop.get(), POLLIN, 0};
        const int ready = ::poll(waits, count, s.stopped ? 0 : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return {};
        if (count > pipes && (waits[pipes].revents & POLLIN) != 0) s.stopped = true;
        // Of two with bytes, the one not read last, so that neither can starve the other.
        nfds_t chosen = pipes;
        for (nfds_t i = 0; i < pipes; ++i)
            if (waits[i].revents != 0 && (chosen == pipes || pipe_of[i] != s.last)) chosen = i;
        if (chosen == pipes) {
            if (s.stopped) return {};
            continue;
        }
        const int pipe = pipe_of[chosen];
        std::size_t want = buffer.size();
        if (s.stopped) want = std::min(want, s.left_after_stop);
        if (want == 0) return {};
        const ssize_t n = ::read(s.pipes[pipe].get(), buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            s.pipes[pipe].reset();  // its end (or an error): the other goes on alone
            continue;
        }
        if (s.stopped) s.left_after_stop -= static_cast<std::size_t>(n);
        s.last = pipe;
        return {pipe, static_cast<std::size_t>(n)};
    }
}

std::optional<std::string> missing_interpreter(const std::filesystem::path& script) {
    std::string line(256, '\0');
    {
        const Fd fd(::open(script.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) return std::nullopt;
        const ssize_t n = ::read(fd.get(), line.data(), line.size());
        line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (!line.starts_with("#!")) return std::nullopt;
    line.erase(std::min(line.find('\n'), line.size()));
    std::istringstream words(line.substr(2));
    std::string interpreter, program;
    words >> interpreter;
    if (interpreter.empty()) return std::nullopt;
    const auto runnable = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; };
    if (!runnable(interpreter)) return interpreter;
    if (std::filesystem::path(interpreter).filename() != "env") return std::nullopt;
    while (words >> program && program.starts_with("-")) {
    }
    if (program.empty() || program.find('=') != std::string::npos) return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (runnable(program)) return std::nullopt;
        return program;
    }
    std::string search = script.parent_path().string();
    const char* path = ::getenv("PATH");
    search += ":";
    search += path ? std::string(path) : default_search_path();
    std::istringstream folders(search);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && runnable(folder + "/" + program)) return std::nullopt;
    return program;
}

}  // namespace korvane
