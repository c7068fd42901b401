// The desktop portal asked with gdbus, a child whose answer is read within a deadline; the
// GTK theme's name from the environment and the settings files, which need no GTK.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/colour_scheme.h"

extern char** environ;

namespace korvane {

namespace {

// Whether a session bus can be there at all: without one gdbus would only fail, later.
bool session_bus_possible() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// gdbus's answer within wait; nothing when it failed or was slower, and then it is ended.
std::optional<std::string> ask_portal(std::chrono::milliseconds wait) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"gdbus",
                                  "call",
                                  "--session",
                                  "--timeout",
                                  "1",
                                  "--dest",
                                  "org.freedesktop.portal.Desktop",
                                  "--object-path",
                                  "/org/freedesktop/portal/desktop",
                                  "--method",
                                  "org.freedesktop.portal.Settings.Read",
                                  "org.freedesktop.appearance",
                                  "color-scheme"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string answer;
    bool ended = false;  // the pipe closed: gdbus has said all it will
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{out[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char block[512];
        const ssize_t got = read(out[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || answer.size() > 4096) {
            ended = got == 0;
            break;
        }
        answer.append(block, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (!ended) kill(pid, SIGKILL);  // too slow: the start goes on without it
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text;
    text.resize(64 * 1024);  // a settings file is a few lines; more is not read
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

ColourScheme system_colour_scheme(std::chrono::milliseconds wait) {
    if (session_bus_possible())
        if (const auto reply = ask_portal(wait))
            if (const ColourScheme said = scheme_of_portal_reply(*reply);
                said != ColourScheme::NoPreference)
                return said;
    if (const char* theme = std::getenv("GTK_THEME"); theme && *theme)
        return scheme_of_gtk_theme(theme);
    std::filesystem::path config;
    if (const char* home = std::getenv("XDG_CONFIG_HOME"); home && *home == '/')
        config = home;
    else if (const char* user = std::getenv("HOME"); user && *user)
        config = std::filesystem::path(user) / ".config";
    if (config.empty()) return ColourScheme::NoPreference;
    for (const char* gtk : {"gtk-4.0", "gtk-3.0"})
        if (const ColourScheme said =
                scheme_of_gtk_settings(file_text(config / gtk / "settings.ini"));
            said != ColourScheme::NoPreference)
            return said;
    return ColourScheme::NoPreference;
}

}  // namespace korvane
