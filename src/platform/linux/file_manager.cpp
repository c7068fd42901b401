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

// Whether the file manager took the request over D-Bus (method ShowItems or ShowFolders), by
// gdbus or else by dbus-send; why not, when neither could ask.
std::expected<void, std::string> ask_file_manager(const std::string& method,
                                                  const std::string& uri) {
    const std::string timeout_s = std::to_string(kAnswerTime.count() / 1000);
    const std::string member = "org.freedesktop.FileManager1." + method;
    const std::vector<std::vector<std::string>> tries{
        {"gdbus", "call", "--session", "--timeout", timeout_s, "--dest",
         "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
         "--method", member, "['" + uri + "']", "''"},
        {"dbus-send", "--session", "--print-reply",
         "--reply-timeout=" + std::to_string(kAnswerTime.count()),
         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", member,
         "array:string:" + uri, "string:"},
    };
    for (const auto& args : tries) {
        const auto pid = spawn(args);
        if (!pid) continue;  // not installed: the other may be
        // A little longer than the call's own timeout, after which the tool gives up itself.
        const auto code = exit_code_within(*pid, kAnswerTime + std::chrono::seconds(1));
        if (code == 0) return {};
        return std::unexpected(args.front() + ": " +
                               (code ? "exit code: " + std::to_string(*code) : "no answer"));
    }
    return std::unexpected("gdbus, dbus-send: " + os_error_text(ENOENT));
}

// xdg-open of what; why not, when it could not start or said it failed.
std::expected<void, std::string> xdg_open(const std::filesystem::path& what) {
    const auto pid = spawn({"xdg-open", what.native()});
    if (!pid) return std::unexpected("xdg-open: " + os_error_text(pid.error()));
    if (const auto code = exit_code_within(*pid, kAnswerTime); code && *code != 0)
        return std::unexpected("xdg-open: exit code: " + std::to_string(*code));
    return {};
}

// The folder through the file manager's method (showing the file, or the folder itself), else
// xdg-open of the folder; absolute, so that no name can read as an option.
std::expected<void, Failure> open_in_file_manager(const std::string& method,
                                                  const std::filesystem::path& shown,
                                                  const std::filesystem::path& folder) {
    const auto asked = ask_file_manager(method, file_uri(shown));
    if (asked) return {};
    const auto opened = xdg_open(folder);
    if (opened) return {};
    return std::unexpected(Failure{FailureCode::FolderNotOpened, path_to_utf8(folder),
                                   asked.error() + "; " + opened.error()});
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
        return std::unexpected(Failure{FailureCode::FolderNotOpened,
                                       path_to_utf8(file.parent_path()), os_error_text(error)});
    // A file deleted since: its folder, and the word that the file is gone.
    std::error_code gone;
    if (!std::filesystem::exists(absolute, gone)) {
        if (auto opened = open_folder(absolute.parent_path()); !opened) return opened;
        return std::unexpected(Failure{FailureCode::FileGone, path_to_utf8(absolute.filename())});
    }
    return open_in_file_manager("ShowItems", absolute, absolute.parent_path());
}

std::expected<void, Failure> open_folder(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FolderNotOpened, path_to_utf8(folder), os_error_text(error)});
    return open_in_file_manager("ShowFolders", absolute, absolute);
}

std::expected<void, Failure> open_file(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return std::unexpected(
            Failure{FailureCode::FileNotOpened, path_to_utf8(file), os_error_text(error)});
    // Absolute, so that no name can read as an option.
    if (auto opened = xdg_open(absolute); !opened)
        return std::unexpected(
            Failure{FailureCode::FileNotOpened, path_to_utf8(absolute), opened.error()});
    return {};
}

}  // namespace korvane
