// The texts the installer and the release fetch put in front of the user.
#include "tools/installer.h"

#include <gtest/gtest.h>

#include "platform/https.h"
#include "support/job_error.h"

namespace korvane {
namespace {

// A transfer reads as name, then amount done over total in MiB with one decimal: 12,897,485 bytes
// / 1,048,576 is 12.3.
TEST(TransferText, NamesTheToolAndHowFar) {
    constexpr std::uint64_t kMiB = 1 << 20;
    EXPECT_EQ(transfer_text("Deno", 12'897'485, 41 * kMiB), "Deno 12.3/41.0 MiB");
    EXPECT_EQ(transfer_text("FFmpeg", 0, 98 * kMiB), "FFmpeg 0.0/98.0 MiB");
    // Without a known total the slash and the second number are left out: 1,572,864 bytes is just
    // "1.5 MiB".
    EXPECT_EQ(transfer_text("yt-dlp", 3 * kMiB / 2, std::nullopt), "yt-dlp 1.5 MiB");
    EXPECT_EQ(transfer_fraction(50, 200), 0.25f);
    // An unknown total and a total of zero both give 0, so a progress bar stays empty and nothing
    // is divided by zero.
    EXPECT_EQ(transfer_fraction(50, std::nullopt), 0.0f);
    EXPECT_EQ(transfer_fraction(0, 0), 0.0f);
}

// The host ends at a port, a path or a query, and a user name before "@" is dropped. An IPv6 host
// keeps its brackets, so the colons inside "[::1]" must not be taken for the start of a port.
TEST(UrlHost, TakesTheHostAlone) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://github.com/yt-dlp/yt-dlp/releases", "github.com"},
        {"https://127.0.0.1:8443/files/a", "127.0.0.1"},
        {"https://user@example.org?x", "example.org"},
        {"https://[::1]:443/a", "[::1]"},
        {"https://example.org", "example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

// The limits quoted in the messages come from the request, not from fixed text: 30 s stays "30 s",
// 1500 ms becomes "1.5 s", and 512 shifted left by 20 bits, 536,870,912 bytes, becomes "512 MiB".
TEST(HttpsFailureText, SaysWhatHappenedAndNamesTheHost) {
    HttpsGet request;
    request.timeout = std::chrono::seconds(30);
    request.stall_limit = std::chrono::milliseconds(1500);
    request.max_body = std::uint64_t{512} << 20;
    const std::string url = "https://github.com/a";
    const struct {
        HttpsFailure failure;
        std::string text;
    } cases[] = {
        {HttpsFailure::NameNotResolved,
         "Could not reach github.com: the name could not be resolved (no network connection?)"},
        {HttpsFailure::ConnectionRefused, "Could not reach github.com: the connection was refused"},
        {HttpsFailure::Unreachable,
         "Could not reach github.com: no route to it (no network connection?)"},
        {HttpsFailure::ConnectionFailed,
         "Could not reach github.com: the connection could not be made"},
        {HttpsFailure::NoAnswer, "Could not reach github.com: no answer within 30 s"},
        {HttpsFailure::Stalled, "The download from github.com stopped: nothing arrived for 1.5 s"},
        {HttpsFailure::TooLarge,
         "The download from github.com is larger than the limit of 512 MiB: " + url},
    };
    for (const auto& c : cases)
        EXPECT_EQ(https_failure_text(c.failure, url, request), c.text);
}

}  // namespace
}  // namespace korvane
