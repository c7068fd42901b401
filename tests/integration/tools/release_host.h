// A local HTTPS release host for one test process: a throwaway CA, a server certificate
// for 127.0.0.1 and release_server.py serving files from a folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"
#include "tools/tool_context.h"

namespace korvane::test {

// Runs a shell command in folder; false when it fails.
inline bool run_in(const std::filesystem::path& folder, const std::string& command) {
    return std::system(("cd '" + folder.string() + "' && " + command).c_str()) == 0;
}

class ReleaseHost {
  public:
    ReleaseHost() {
        std::filesystem::create_directories(root());
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        write_file(certs_ / "server.ext",
                   "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage="
                   "serverAuth\n");
        const bool made = run_in(certs_.path(),
                                 "openssl req -x509 " + key +
                                     "-keyout ca.key -out ca.pem -days 2 -subj /CN=korvane-test-ca "
                                     "2>/dev/null && openssl req -x509 " +
                                     key +
                                     "-keyout other.key -out other_ca.pem -days 2 "
                                     "-subj /CN=korvane-other-ca 2>/dev/null && openssl req " +
                                     key +
                                     "-keyout server.key "
                                     "-out server.csr -subj /CN=127.0.0.1 2>/dev/null && openssl "
                                     "x509 -req -in server.csr "
                                     "-CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
                                     "-days 2 -extfile server.ext "
                                     "2>/dev/null");
        if (!made) ADD_FAILURE() << "openssl could not make the test certificates";
        const auto port_file = certs_ / "port";
        const std::string command =
            std::string("exec '") + KORVANE_PYTHON + "' '" + KORVANE_RELEASE_SERVER + "' '" +
            root().string() + "' '" + (certs_ / "server.pem").string() + "' '" +
            (certs_ / "server.key").string() + "' '" + port_file.string() + "'";
        server_ = ::popen(command.c_str(), "w");  // its stdin: closing it stops the server
        for (int i = 0; i < 500 && port_.empty(); ++i) {
            port_ = read_file(port_file);
            if (port_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_.empty()) ADD_FAILURE() << "the release server did not start";
    }
    ~ReleaseHost() {
        if (server_) ::pclose(server_);
    }
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;

    std::filesystem::path root() const { return certs_ / "www"; }
    std::filesystem::path ca_file() const { return certs_ / "ca.pem"; }
    std::filesystem::path other_ca_file() const { return certs_ / "other_ca.pem"; }
    std::string url(std::string_view path) const {
        return "https://127.0.0.1:" + port_ + std::string(path);
    }

    // Puts name on the host with its checksum beside it (NAME.sha256, from sha256sum) and
    // returns the source that fetches it through route ("/files/", "/redirect/3/", ...).
    ReleaseSource publish(const std::string& name, std::string_view bytes,
                          std::string_view route = "/files/") {
        write_file(root() / name, bytes);
        if (!run_in(root(), "sha256sum '" + name + "' > '" + name + ".sha256'"))
            ADD_FAILURE() << "sha256sum";
        return source(name, route);
    }
    ReleaseSource source(const std::string& name, std::string_view route = "/files/") const {
        // Short bounds, so that the hanging routes fail within the test.
        HttpsLimits limits;
        limits.timeout = limits.stall_limit = std::chrono::milliseconds(1500);
        return {url(std::string(route) + name), url("/files/" + name + ".sha256"), name, limits};
    }

    // Puts name into the host's folder folder ("nightly"), its checksum listed beside it as
    // SHA2-256SUMS lists it, under the bare name.
    ReleaseSource publish_in(const std::string& folder, const std::string& name,
                             std::string_view bytes) {
        std::filesystem::create_directories(root() / folder);
        write_file(root() / folder / name, bytes);
        if (!run_in(root() / folder, "sha256sum '" + name + "' > '" + name + ".sha256'"))
            ADD_FAILURE() << "sha256sum";
        return source(folder + "/" + name);
    }

    // A context whose tools go to dir and whose every release comes from this host; yt-dlp's
    // nightly builds from its folder "nightly". A tool is asked for its version by reading its
    // file: its text is its version, and one that starts with "broken" does not run.
    ToolContext context(const std::filesystem::path& dir) const {
        ToolContext context;
        context.directory = dir;
        context.sources = {source("yt-dlp-asset"), source("deno.zip"), source("ffmpeg.tar.xz"),
                           ca_file(), source("nightly/yt-dlp-asset")};
        context.sources.yt_dlp_nightly.asset_name = "yt-dlp-asset";
        context.ask_version = [](const std::filesystem::path& file,
                                 Tool) -> std::expected<std::string, std::string> {
            const std::string text = read_file(file);
            if (text.starts_with("broken")) return std::unexpected(std::string("exit code: 1"));
            return text;
        };
        return context;
    }

  private:
    TempDir certs_;
    std::FILE* server_ = nullptr;
    std::string port_;
};

}  // namespace korvane::test
