// WinHTTP against a local HTTPS host (release_server.py, started by ctest) whose certificate
// comes from a throwaway CA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/https.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

struct Host {
    std::filesystem::path dir;
    std::string port;
};

Host host() {
    const char* dir = std::getenv("KORVANE_TEST_HTTPS_HOST");
    if (!dir) return {};
    return {dir, test::read_file(std::filesystem::path(dir) / "port")};
}

std::expected<std::string, std::string> get(const std::string& url) {
    return https_get({url, std::chrono::milliseconds(20'000), host().dir / "ca.pem"});
}

TEST(HttpsWin32, Responses) {
    const Host h = host();
    ASSERT_FALSE(h.port.empty()) << "no HTTPS host: KORVANE_TEST_HTTPS_HOST is unset or empty";
    const std::string base = "https://127.0.0.1:" + h.port;
    struct Case {
        std::string path;
        std::expected<std::string, std::string> outcome;
    };
    const std::vector<Case> cases = {
        {"/files/hello.txt", "hello from the host\n"},
        {"/redirect/3/hello.txt", "hello from the host\n"},
        {"/status/404", std::unexpected("HTTP status client error (404 Not Found) for url (" +
                                        base + "/status/404)")},
        {"/status/503", std::unexpected("HTTP status server error (503 Service Unavailable) for "
                                        "url (" +
                                        base + "/status/503)")},
    };
    // Compared as text: gtest prints an expected as bytes.
    const auto shown = [](const std::expected<std::string, std::string>& outcome) {
        return outcome ? "body: " + *outcome : "error: " + outcome.error();
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(get(base + c.path)), shown(c.outcome)) << c.path;
}

TEST(HttpsWin32, RefusedConnection) {
    const std::string url = "https://127.0.0.1:1/file";
    const auto result = get(url);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("error sending request for url (" + url + "): "))
        << result.error();
}

TEST(HttpsWin32, CertificateFromAnotherCaIsRefused) {
    const Host h = host();
    ASSERT_FALSE(h.port.empty());
    const std::string url = "https://127.0.0.1:" + h.port + "/files/hello.txt";
    const auto result = https_get({url, std::chrono::milliseconds(20'000), h.dir / "other_ca.pem"});
    EXPECT_EQ(result, std::unexpected("error sending request for url (" + url +
                                      "): certificate verify failed"));
}

}  // namespace
}  // namespace korvane
