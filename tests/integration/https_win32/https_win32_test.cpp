// WinHTTP against a local HTTPS host (release_server.py, started by ctest) whose certificate
// comes from a throwaway CA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/https.h"
#include "support/job_error.h"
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

// Both limits start at 20 s, far above the 1.5 s that tests set, so the error that comes back
// belongs to the limit a test shortened. ca is a file name inside the host's folder.
HttpsGet request(const std::string& url, const char* ca = "ca.pem") {
    HttpsGet r;
    r.url = url;
    r.limits.timeout = r.limits.stall_limit = std::chrono::milliseconds(20'000);
    r.ca_file = host().dir / ca;
    return r;
}

Cancellable<std::string> get(const std::string& url) {
    return https_get(request(url));
}

TEST(HttpsWin32, Responses) {
    const Host h = host();
    ASSERT_FALSE(h.port.empty()) << "no HTTPS host: KORVANE_TEST_HTTPS_HOST is unset or empty";
    const std::string base = "https://127.0.0.1:" + h.port;
    struct Case {
        std::string path;
        Cancellable<std::string> outcome;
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
    const auto shown = [](const Cancellable<std::string>& outcome) {
        // The prefixes keep a body from passing for an error of the same words.
        return outcome ? "body: " + *outcome : "error: " + error_text(outcome.error());
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(get(base + c.path)), shown(c.outcome)) << c.path;
}

TEST(HttpsWin32, RefusedConnection) {
    const std::string url = "https://127.0.0.1:1/file";
    const auto result = get(url);
    ASSERT_FALSE(result.has_value());
    // Only the start is fixed; the reason after the colon is left open.
    EXPECT_TRUE(error_text(result.error()).starts_with("Could not reach 127.0.0.1: "))
        << result.error();
}

// The request's own deadlines and the caller's cancel hold whatever WinHTTP's timeouts do.
TEST(HttpsWin32, DeadlinesAndCancelAreKeptByTheCaller) {
    const Host h = host();
    ASSERT_FALSE(h.port.empty());
    const std::string base = "https://127.0.0.1:" + h.port;

    // Its failure in English words; a body where there should be none.
    const auto said = [](const Cancellable<std::string>& outcome) {
        return outcome ? "body: " + *outcome : error_text(outcome.error());
    };
    HttpsGet silent = request(base + "/stall-head/hello.txt");
    silent.limits.timeout = std::chrono::milliseconds(1500);
    EXPECT_EQ(said(https_get(silent)), "Could not reach 127.0.0.1: no answer within 1.5 s");

    HttpsGet stalled = request(base + "/stall-body/hello.txt");
    stalled.limits.stall_limit = std::chrono::milliseconds(1500);
    EXPECT_EQ(said(https_get(stalled)),
              "The download from 127.0.0.1 stopped: nothing arrived for 1.5 s");

    HttpsGet slow = request(base + "/slow/700/hello.txt");  // moving, but seven seconds in all
    // Bytes keep coming, so the stall limit stays out of it; only the deadline over the whole
    // transfer ends this one.
    slow.limits.deadline = std::chrono::milliseconds(1500);
    EXPECT_EQ(said(https_get(slow)), "The download from 127.0.0.1 did not finish within 1.5 s");

    int polls = 0;
    HttpsGet cancelled = request(base + "/stall-head/hello.txt");
    // False for the first three calls and true from the fourth; without these polls the silent
    // host would end in a timeout error instead.
    cancelled.cancelled = [&polls] { return ++polls > 3; };
    EXPECT_EQ(https_get(cancelled), std::unexpected(JobError(Cancelled{})));

    HttpsGet large = request(base + "/files/hello.txt");
    // The body is 20 bytes, so it cannot fit in 4.
    large.limits.max_body = 4;
    EXPECT_EQ(said(https_get(large)),
              "The download from 127.0.0.1 is larger than the limit of 4 bytes: " + large.url);

    std::vector<std::uint64_t> seen;
    HttpsGet watched = request(base + "/files/hello.txt");
    watched.progress = [&seen](std::uint64_t received, std::optional<std::uint64_t>) {
        seen.push_back(received);
    };
    ASSERT_TRUE(https_get(watched));
    ASSERT_FALSE(seen.empty());
    // The count is cumulative: the last call must report all 20 bytes, not the size of the last
    // piece.
    EXPECT_EQ(seen.back(), std::string("hello from the host\n").size());
}

TEST(HttpsWin32, CertificateFromAnotherCaIsRefused) {
    const Host h = host();
    ASSERT_FALSE(h.port.empty());
    const std::string url = "https://127.0.0.1:" + h.port + "/files/hello.txt";
    // The same file is served under ca.pem in the other tests; only the CA differs here, so the
    // failure comes from the certificate check.
    const auto result = https_get(request(url, "other_ca.pem"));
    EXPECT_EQ(result, std::unexpected("error sending request for url (" + url +
                                      "): certificate verify failed"));
}

}  // namespace
}  // namespace korvane
