// The desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems, which
// selects the file), else xdg-open of the folder. Each is a child started with an argument
// vector, never through a shell.
#include "platform/file_manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "platform/linux/file_uri.h"
#include "platform/os_error.h"

extern char** environ;

namespace korvane {

namespace {

// How long a child may take to say whether it worked. gdbus and dbus-send get the same time
// for the call itself; xdg-open may go on running the file manager, and is left to.
constexpr std::chrono::milliseconds kAnswerTime{3000};

// A child found on PATH, with no input and its output dropped; the error: the OS text of why
// it could not start.
std::expected<pid_t, int> spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return std::unexpected(error);
    return pid;
}

// The child's exit code once it has ended within limit; nothing while it still runs, and it is
// then reaped whenever it ends. A signal counts as a failure (-1).
std::optional<int> exit_code_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

// Whether the file manager took the request over D-Bus, by gdbus or else by dbus-send.
bool show_items(const std::string& uri) {
    const std::string timeout_s = std::to_string(kAnswerTime.count() / 1000);
    const std::vector<std::vector<std::string>> tries{
        {"gdbus", "call", "--session", "--timeout", timeout_s, "--dest",
         "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
         "--method", "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"},
        {"dbus-send", "--session", "--print-reply",
         "--reply-timeout=" + std::to_string(kAnswerTime.count()),
         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
         "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"},
    };
    for (const auto& args : tries) {
        const auto pid = spawn(args);
        if (!pid) continue;  // not installed: the other may be
        // A little longer than the call's own timeout, after which the tool gives up itself.
        const auto code = exit_code_within(*pid, kAnswerTime + std::chrono::seconds(1));
        return code == 0;
    }
    return false;
}

}  // namespace

std::string file_uri(const std::filesystem::path& file) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : file.native()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

std::expected<void, Failure> show_in_folder(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FolderNotOpened, path_to_utf8(file), os_error_text(error)});
    if (show_items(file_uri(absolute))) return {};

    // The folder alone; absolute, so that no name can read as an option.
    const std::filesystem::path folder = absolute.parent_path();
    const auto pid = spawn({"xdg-open", folder.native()});
    if (!pid)
        return std::unexpected(Failure{FailureCode::FolderNotOpened, path_to_utf8(folder),
                                       "xdg-open: " + os_error_text(pid.error())});
    if (const auto code = exit_code_within(*pid, kAnswerTime); code && *code != 0)
        return std::unexpected(Failure{FailureCode::FolderNotOpened, path_to_utf8(folder),
                                       "xdg-open: exit code: " + std::to_string(*code)});
    return {};
}

std::expected<void, Failure> open_file(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FileNotOpened, path_to_utf8(file), os_error_text(error)});
    // Absolute, so that no name can read as an option.
    const auto pid = spawn({"xdg-open", absolute.native()});
    if (!pid)
        return std::unexpected(Failure{FailureCode::FileNotOpened, path_to_utf8(absolute),
                                       "xdg-open: " + os_error_text(pid.error())});
    if (const auto code = exit_code_within(*pid, kAnswerTime); code && *code != 0)
        return std::unexpected(Failure{FailureCode::FileNotOpened, path_to_utf8(absolute),
                                       "xdg-open: exit code: " + std::to_string(*code)});
    return {};
}

}  // namespace korvane
