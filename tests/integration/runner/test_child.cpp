// A stand-in for yt-dlp in the runner's tests: does what its arguments say, in order.
//   out:TEXT err:TEXT        write TEXT to stdout / stderr
//   outhex:HEX errhex:HEX    write the bytes given in hex
//   repeat:N:TEXT            write TEXT N times to stdout
//   lines:N                  write "line 0" .. "line N-1", one a line, to stdout
//   alternate:N              write "out 0" to stdout, "err 0" to stderr, "out 1" ... "err N-1",
//                            one write a line
//   progress:N               write N yt-dlp progress lines to stdout
//   sleep:MS                 sleep
//   vfork-sleep:MS           vfork a child that sleeps, then exits: this process waits in
//                            uninterruptible sleep (state D) meanwhile
//   exit:CODE  raise:SIGNAL  end now
//   pidfile:PATH             append our pid to PATH
//   wait-pids:PATH:N         wait until PATH holds N lines (pids that others appended)
//   ignore-term  setsid      ignore SIGTERM and SIGHUP / leave the process group
//   daemon                   double fork with setsid between: this process exits 0 at once
//                            and an orphan in a session of its own goes on with the next ops
//   close-stdio              point stdout and stderr at /dev/null
//   spawn:OP,OP,...          start a copy of this program with those arguments, not waited for;
//                            ";" in an OP becomes "," so that the copy can spawn in turn
//   echo-args                write each following argument as "<arg>" on its own line
//   env:NAME                 write "NAME=value"
//   which:NAME               write "NAME=<real path>" of the first NAME that PATH finds, or
//                            "NAME=" when none
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) std::_Exit(120);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Writes in large pieces, as a program with a buffered stdout does.
class BufferedOut {
  public:
    void add(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= 1 << 16) flush();
    }
    void flush() {
        write_all(STDOUT_FILENO, buffer_);
        buffer_.clear();
    }
    ~BufferedOut() { flush(); }

  private:
    std::string buffer_;
};

std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

void spawn_copy(std::string_view ops) {
    std::vector<std::string> args{"/proc/self/exe"};
    std::size_t start = 0;
    while (start <= ops.size()) {
        const std::size_t comma = std::min(ops.find(',', start), ops.size());
        std::string op(ops.substr(start, comma - start));
        std::replace(op.begin(), op.end(), ';', ',');
        args.push_back(std::move(op));
        start = comma + 1;
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        std::_Exit(121);
}

// The vfork apart from main's loop, whose variables it could clobber. Our caller waits in
// uninterruptible sleep (state D) until the child has ended.
[[gnu::noinline]] bool vfork_and_sleep(long ms) {
    const pid_t pid = ::vfork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Shares our memory until it ends: system calls only.
        timespec wait{ms / 1000, (ms % 1000) * 1000000};
        while (::nanosleep(&wait, &wait) != 0) {
        }
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view op(argv[i]);
        const std::size_t colon = op.find(':');
        const std::string_view name = op.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? "" : op.substr(colon + 1);
        if (name == "out") {
            write_all(STDOUT_FILENO, value);
        } else if (name == "err") {
            write_all(STDERR_FILENO, value);
        } else if (name == "outhex") {
            write_all(STDOUT_FILENO, from_hex(value));
        } else if (name == "errhex") {
            write_all(STDERR_FILENO, from_hex(value));
        } else if (name == "repeat") {
            const std::size_t second = value.find(':');
            const long count = std::stol(std::string(value.substr(0, second)));
            BufferedOut out;
            for (long n = 0; n < count; ++n)
                out.add(value.substr(second + 1));
        } else if (name == "lines") {
            const long count = std::stol(std::string(value));
            BufferedOut out;
            for (long n = 0; n < count; ++n)
                out.add("line " + std::to_string(n) + "\n");
        } else if (name == "alternate") {
            const long count = std::stol(std::string(value));
            for (long n = 0; n < count; ++n) {
                write_all(STDOUT_FILENO, "out " + std::to_string(n) + "\n");
                write_all(STDERR_FILENO, "err " + std::to_string(n) + "\n");
            }
        } else if (name == "progress") {
            const long count = std::stol(std::string(value));
            BufferedOut out;
            char line[128];
            for (long n = 0; n < count; ++n) {
                const int length =
                    std::snprintf(line, sizeof line,
                                  "[download] %5.1f%% of   50.00MiB at    2.00MiB/s ETA 00:20\n",
                                  100.0 * static_cast<double>(n) / static_cast<double>(count));
                out.add(std::string_view(line, static_cast<std::size_t>(length)));
            }
        } else if (name == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(std::string(value))));
        } else if (name == "vfork-sleep") {
            if (!vfork_and_sleep(std::stol(std::string(value)))) return 127;
        } else if (name == "exit") {
            std::_Exit(std::stoi(std::string(value)));
        } else if (name == "raise") {
            ::signal(std::stoi(std::string(value)), SIG_DFL);
            ::raise(std::stoi(std::string(value)));
        } else if (name == "pidfile") {
            const int fd =
                ::open(std::string(value).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0) return 122;
            write_all(fd, std::to_string(::getpid()) + "\n");
            ::close(fd);
        } else if (name == "wait-pids") {
            const std::size_t second = value.rfind(':');
            const std::string path(value.substr(0, second));
            const long count = std::stol(std::string(value.substr(second + 1)));
            for (;;) {
                std::string text;
                if (std::FILE* file = std::fopen(path.c_str(), "r")) {
                    char buffer[256];
                    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                        text.append(buffer, n);
                    std::fclose(file);
                }
                if (std::count(text.begin(), text.end(), '\n') >= count) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else if (name == "ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
            ::signal(SIGHUP, SIG_IGN);
        } else if (name == "setsid") {
            if (::setsid() < 0) return 123;
        } else if (name == "daemon") {
            const pid_t first = ::fork();
            if (first < 0) return 125;
            if (first > 0) std::_Exit(0);
            if (::setsid() < 0) std::_Exit(123);
            const pid_t second = ::fork();
            if (second < 0) std::_Exit(125);
            if (second > 0) std::_Exit(0);
        } else if (name == "close-stdio") {
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)
                return 126;
            ::close(null);
        } else if (name == "spawn") {
            spawn_copy(value);
        } else if (name == "echo-args") {
            for (++i; i < argc; ++i)
                write_all(STDOUT_FILENO, "<" + std::string(argv[i]) + ">\n");
        } else if (name == "which") {
            std::string found;
            const char* path = std::getenv("PATH");
            std::string_view rest = path ? path : "";
            while (found.empty()) {
                const std::size_t colon = std::min(rest.find(':'), rest.size());
                const std::string candidate =
                    std::string(rest.substr(0, colon)) + "/" + std::string(value);
                char real[4096];
                if (::access(candidate.c_str(), F_OK) == 0 && ::realpath(candidate.c_str(), real))
                    found = real;
                if (colon == rest.size()) break;
                rest.remove_prefix(colon + 1);
            }
            write_all(STDOUT_FILENO, std::string(value) + "=" + found + "\n");
        } else if (name == "env") {
            const char* found = std::getenv(std::string(value).c_str());
            write_all(STDOUT_FILENO, std::string(value) + "=" + (found ? found : "") + "\n");
        } else {
            write_all(STDERR_FILENO, "test_child: unknown op " + std::string(op) + "\n");
            return 124;
        }
    }
    return 0;
}
