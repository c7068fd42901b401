#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_map>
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

// Ours, with the program's folder first on PATH: yt-dlp on Linux looks for ffmpeg and deno
// only on PATH, while they live beside it.
std::vector<std::string> child_environment(const std::string& folder) {
    std::vector<std::string> env;
    bool path_done = folder.empty();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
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

struct ProcInfo {
    pid_t parent;
    pid_t group;
    char state;
};

// Every process's parent, process group and state, read from /proc/<pid>/stat.
std::unordered_map<pid_t, ProcInfo> read_process_table() {
    std::unordered_map<pid_t, ProcInfo> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return table;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name(entry->d_name);
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string path = "/proc/" + std::string(name) + "/stat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0) continue;
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so look for the last
        // ')'.
        const std::string_view stat(buffer, static_cast<std::size_t>(n));
        const std::size_t close = stat.rfind(')');
        if (close == std::string_view::npos || close + 4 > stat.size()) continue;
        const char state = stat[close + 2];
        std::size_t i = close + 4;
        const auto number = [&] {
            pid_t value = 0;
            for (; i < stat.size() && stat[i] >= '0' && stat[i] <= '9'; ++i)
                value = value * 10 + (stat[i] - '0');
            ++i;  // the space after it
            return value;
        };
        const pid_t parent = number();
        const pid_t group = number();
        table.emplace(pid_t{std::stoi(std::string(name))}, ProcInfo{parent, group, state});
    }
    ::closedir(proc);
    return table;
}

// Processes other than us with a descriptor named link (see pipe_link_text).
std::vector<pid_t> holders_of(const std::vector<std::string>& links) {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name(entry->d_name);
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = std::stoi(std::string(name));
        if (pid == self) continue;
        const std::string fd_dir = "/proc/" + std::string(name) + "/fd";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (fds == nullptr) continue;  // gone, or not ours to look at
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            char target[64];
            const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
            if (std::find(links.begin(), links.end(),
                          std::string_view(target, static_cast<std::size_t>(n))) != links.end()) {
                found.push_back(pid);
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

std::vector<pid_t> descendants_of(std::vector<pid_t> roots,
                                  const std::unordered_map<pid_t, ProcInfo>& table) {
    std::unordered_multimap<pid_t, pid_t> children;
    for (const auto& [pid, info] : table)
        children.emplace(info.parent, pid);
    std::vector<pid_t> found;
    std::vector<pid_t> pending = std::move(roots);
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

// Gone, or a zombie (already without memory, descriptors or the power to do anything).
bool has_ended(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return true;
    const std::string_view stat(buffer, static_cast<std::size_t>(n));
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return true;
    return stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

bool is_halted(pid_t pid, const std::unordered_map<pid_t, ProcInfo>& table) {
    const auto it = table.find(pid);
    return it == table.end() || it->second.state == 'T' || it->second.state == 't' ||
           it->second.state == 'Z' || it->second.state == 'X';
}

}  // namespace

struct PipeReader::Stop {
    Fd event;  // an eventfd, readable once reading is to stop
};

struct ChildProcess::Native {
    pid_t pid = -1;
    std::optional<ExitStatus> status;  // set once reaped; the pid is then no longer ours
    Fd out;
    Fd err;
    Fd folder;                            // the program's folder, while PATH names it through us
    std::vector<std::string> pipe_links;  // how /proc names our two output pipes
    std::shared_ptr<PipeReader::Stop> stop;
    bool frozen = false;
    // Processes found and stopped by freeze_tree, the child not among them.
    std::vector<pid_t> tree;

    ~Native() {
        // Reap a child that has already ended, so that no zombie is left behind.
        if (!status && pid > 0) ::waitpid(pid, nullptr, WNOHANG);
    }

    // Stops the child and every process of its tree and notes them, before anything is
    // killed: a killed parent hands its children to another, after which /proc no longer links
    // them to us. The tree: the child and its descendants (none can leave them while it runs,
    // since it is a subreaper); what is still in its group; and whoever holds its output pipes,
    // found by the pipes themselves, which is what still works once the child has ended and
    // its orphans have gone to init.
    void freeze_tree() {
        if (frozen) return;
        frozen = true;
        if (!status) ::kill(pid, SIGSTOP);
        const auto note = [this](pid_t found) {
            if ((!status && found == pid) ||
                std::find(tree.begin(), tree.end(), found) != tree.end())
                return false;
            ::kill(found, SIGSTOP);
            tree.push_back(found);
            return true;
        };
        // A process may fork (and its parent exit) before its SIGSTOP lands, so sweep until a
        // pass finds no one new and everyone found has stopped; bounded, in case one sits in
        // an uninterruptible wait.
        for (int pass = 0; pass < 1000; ++pass) {
            const auto table = read_process_table();
            bool settled = status.has_value() || is_halted(pid, table);
            // While the child runs, its descendants are the whole tree. Once it has ended, its
            // orphans have gone to init: look for them by what they hold.
            const auto child = table.find(pid);
            if (status || child == table.end() || child->second.state == 'Z') {
                for (const pid_t holder : holders_of(pipe_links))
                    if (note(holder)) settled = false;
            }
            std::vector<pid_t> roots = tree;
            if (!status) roots.push_back(pid);
            // The group outlives its leader while it has members, so its id is not reused.
            for (const auto& [member, info] : table)
                if (info.group == pid && note(member)) settled = false;
            for (const pid_t d : descendants_of(std::move(roots), table))
                if (note(d)) settled = false;
            for (const pid_t found : tree)
                if (!is_halted(found, table)) settled = false;
            if (settled) break;
            ::sched_yield();
        }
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

// The child's side of start, between vfork and exec: system calls only. A failure is reported
// as its errno on report, which exec closes on success.
[[noreturn]] void become_child(const char* program, char* const* argv, char* const* envp, int out,
                               int err, int report) {
    ::setpgid(0, 0);  // a new group led by the child
    // dup2 onto 1 and 2 clears close-on-exec on the copies only.
    if (::dup2(out, STDOUT_FILENO) >= 0 && ::dup2(err, STDERR_FILENO) >= 0) {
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

std::expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                             std::span<const std::string> args) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    Fd stop_event(::eventfd(0, EFD_CLOEXEC));
    if (stop_event.get() < 0) return std::unexpected(last_os_error_text());

    Fd folder_fd;
    std::vector<std::string> env = child_environment(tool_folder_entry(program, folder_fd));

    const std::string program_text = program.string();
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
    {
        AllSignalsBlocked blocked;
        pid = ::vfork();
        if (pid == 0)
            become_child(program_text.c_str(), argv.data(), envp.data(), out->write.get(),
                         err->write.get(), report->write.get());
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
    native->out = std::move(out->read);
    native->err = std::move(err->read);
    native->folder = std::move(folder_fd);
    native->stop = std::make_shared<PipeReader::Stop>(PipeReader::Stop{std::move(stop_event)});
    return ChildProcess(std::move(native));
}

std::optional<PipeReader> ChildProcess::take_stdout() {
    if (native_->out.get() < 0) return std::nullopt;
    return PipeReader(native_->out.release(), native_->stop);
}

std::optional<PipeReader> ChildProcess::take_stderr() {
    if (native_->err.get() < 0) return std::nullopt;
    return PipeReader(native_->err.release(), native_->stop);
}

std::uint32_t ChildProcess::id() const {
    return static_cast<std::uint32_t>(native_->pid);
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
    // Stopped processes cannot exit by themselves, so those that left the group (setsid) or
    // outlived the child are still alive under the pids noted for them.
    for (const pid_t pid : native_->tree)
        ::kill(pid, SIGKILL);
    // Dying takes a moment; wait for it, so that none of them is still there on return, also
    // those that hold no pipe that would tell the readers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!native_->tree.empty() && std::chrono::steady_clock::now() < deadline) {
        std::erase_if(native_->tree, [](pid_t pid) { return has_ended(pid); });
        if (!native_->tree.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    native_->tree.clear();
    native_->frozen = false;  // a later call looks again
}

void ChildProcess::stop_reading() {
    const std::uint64_t one = 1;
    (void)!::write(native_->stop->event.get(), &one, sizeof one);
}

PipeReader::PipeReader(PipeReader&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      stop_(std::move(other.stop_)),
      stopped_(other.stopped_),
      left_after_stop_(other.left_after_stop_) {}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        stop_ = std::move(other.stop_);
        stopped_ = other.stopped_;
        left_after_stop_ = other.left_after_stop_;
    }
    return *this;
}

PipeReader::~PipeReader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t PipeReader::read(std::span<char> buffer) {
    if (handle_ < 0) return 0;
    const int fd = static_cast<int>(handle_);
    for (;;) {
        if (stop_) {
            // Wait for data or for the stop; once stopped, take only what is there already.
            pollfd waits[2] = {{fd, POLLIN, 0}, {stop_->event.get(), POLLIN, 0}};
            const int ready = ::poll(waits, stopped_ ? 1 : 2, stopped_ ? 0 : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return 0;
            if ((waits[1].revents & POLLIN) != 0) stopped_ = true;
            if (waits[0].revents == 0) {
                if (stopped_) return 0;
                continue;
            }
        }
        std::size_t want = buffer.size();
        if (stopped_) want = std::min(want, left_after_stop_);
        if (want == 0) return 0;
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        if (stopped_) left_after_stop_ -= static_cast<std::size_t>(n);
        return static_cast<std::size_t>(n);
    }
}

}  // namespace korvane
