// tests/fixtures/media_server.py over a folder, on 127.0.0.1 at a free port; stopped when
// the object goes (and by itself after its lifetime in any case). Paths under /slow/ are sent at
// bytes_per_second over each connection.
#pragma once

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::test {

class MediaServer {
  public:
    MediaServer(const std::filesystem::path& root, int lifetime_seconds,
                int bytes_per_second = 4096) {
        const std::string command = "exec " + std::string(KORVANE_PYTHON) + " " +
                                    KORVANE_MEDIA_SERVER + " --root '" + root.string() +
                                    "' --rate " + std::to_string(bytes_per_second) +
                                    " --lifetime " + std::to_string(lifetime_seconds);
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ && std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) port_ = 0;
    }
    ~MediaServer() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_) ::pclose(pipe_);
    }
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

  private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
    int pid_ = 0;
};

}  // namespace korvane::test
