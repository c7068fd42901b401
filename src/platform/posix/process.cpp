#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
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

// Both ends close-on-exec, so no other child started meanwhile inherits them.
std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

class SpawnFileActions {
  public:
    SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

std::string default_search_path() {
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/usr/bin:/bin";
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    return path;
}

// Ours, with the program's folder first on PATH: yt-dlp on Linux looks for ffmpeg and deno
// only on PATH, while they live beside it.
std::vector<std::string> child_environment(const std::filesystem::path& program) {
    const std::string folder = program.parent_path().string();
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
    char state;
};

// Every process's parent and state, read from /proc/<pid>/stat.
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
        pid_t parent = 0;
        for (std::size_t i = close + 4; i < stat.size() && stat[i] >= '0' && stat[i] <= '9'; ++i)
            parent = parent * 10 + (stat[i] - '0');
        table.emplace(static_cast<pid_t>(std::stoi(std::string(name))), ProcInfo{parent, state});
    }
    ::closedir(proc);
    return table;
}

std::vector<pid_t> descendants_of(pid_t root, const std::unordered_map<pid_t, ProcInfo>& table) {
    std::unordered_multimap<pid_t, pid_t> children;
    for (const auto& [pid, info] : table)
        children.emplace(info.parent, pid);
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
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

bool is_halted(pid_t pid, const std::unordered_map<pid_t, ProcInfo>& table) {
    const auto it = table.find(pid);
    return it == table.end() || it->second.state == 'T' || it->second.state == 't' ||
           it->second.state == 'Z' || it->second.state == 'X';
}

}  // namespace

struct ChildProcess::Native {
    pid_t pid = -1;
    std::optional<ExitStatus> status;  // set once reaped; the pid is then no longer ours
    Fd out;
    Fd err;
    bool frozen = false;
    std::vector<pid_t> tree;  // descendants found and stopped by freeze_tree

    ~Native() {
        // Reap a child that has already ended, so that no zombie is left behind.
        if (!status && pid > 0) ::waitpid(pid, nullptr, WNOHANG);
    }

    // Stops the child and every descendant and notes them, before anything is killed: a
    // killed parent hands its children to init, after which /proc no longer links them to us.
    void freeze_tree() {
        if (frozen || status) return;
        frozen = true;
        ::kill(pid, SIGSTOP);
        // A process may fork before its SIGSTOP lands, so sweep until a pass finds no one new
        // and everyone found has stopped; bounded, in case one sits in an uninterruptible wait.
        for (int pass = 0; pass < 1000; ++pass) {
            const auto table = read_process_table();
            bool settled = is_halted(pid, table);
            for (const pid_t d : descendants_of(pid, table)) {
                if (std::find(tree.begin(), tree.end(), d) == tree.end()) {
                    ::kill(d, SIGSTOP);
                    tree.push_back(d);
                    settled = false;
                } else if (!is_halted(d, table)) {
                    settled = false;
                }
            }
            if (settled) break;
            ::sched_yield();
        }
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                             std::span<const std::string> args) {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    SpawnFileActions actions;
    // dup2 onto 1 and 2 clears close-on-exec on the copies only.
    ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);

    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);  // a new group led by the child
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);  // e.g. an ignored SIGPIPE

    const std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_text.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = child_environment(program);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // glibc's posix_spawn returns only after the exec, and reports a failed exec here.
    const int rc = ::posix_spawn(&pid, program_text.c_str(), actions.get(), attributes.get(),
                                 argv.data(), envp.data());
    if (rc != 0) return std::unexpected(os_error_text(rc));

    auto native = std::make_unique<Native>();
    native->pid = pid;
    native->out = std::move(out->read);
    native->err = std::move(err->read);
    return ChildProcess(std::move(native));
}

std::optional<PipeReader> ChildProcess::take_stdout() {
    if (native_->out.get() < 0) return std::nullopt;
    return PipeReader(native_->out.release());
}

std::optional<PipeReader> ChildProcess::take_stderr() {
    if (native_->err.get() < 0) return std::nullopt;
    return PipeReader(native_->err.release());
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
    if (native_->status) return;
    native_->freeze_tree();
    ::kill(-native_->pid, SIGKILL);
}

void ChildProcess::end_process() {
    if (native_->status) return;
    native_->freeze_tree();
    ::kill(native_->pid, SIGKILL);
}

void ChildProcess::end_tree() {
    if (native_->status) return;
    native_->freeze_tree();
    ::kill(native_->pid, SIGKILL);
    // Stopped processes cannot exit by themselves, so those that left the group (setsid) are
    // still alive under the pids noted for them.
    for (const pid_t pid : native_->tree)
        ::kill(pid, SIGKILL);
    native_->tree.clear();
}

PipeReader::PipeReader(PipeReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

PipeReader::~PipeReader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t PipeReader::read(std::span<char> buffer) {
    if (handle_ < 0) return 0;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

}  // namespace korvane
