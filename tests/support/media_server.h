// Local test servers: a script that prints its port and pid, stopped with the object.
#pragma once

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::test {

// A local server started by command (run through a shell), which prints "PORT PID" first;
// stopped when the object goes, and by itself after the lifetime its command gives.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& command) {
        pipe_ = ::popen(("exec " + command).c_str(), "r");
        if (pipe_ && std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) port_ = 0;
    }
    ~ServerProcess() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_) ::pclose(pipe_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

  private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
    int pid_ = 0;
};

// tests/fixtures/media_server.py over a folder, on 127.0.0.1 at a free port. Paths under /slow/
// are sent at bytes_per_second over each connection.
class MediaServer : public ServerProcess {
  public:
    MediaServer(const std::filesystem::path& root, int lifetime_seconds,
                int bytes_per_second = 4096)
        : ServerProcess(std::string(KORVANE_PYTHON) + " " + KORVANE_MEDIA_SERVER + " --root '" +
                        root.string() + "' --rate " + std::to_string(bytes_per_second) +
                        " --lifetime " + std::to_string(lifetime_seconds)) {}
};

}  // namespace korvane::test
