// Release downloads over HTTPS: redirects, statuses, broken bodies, certificates, checksums.
#include <sys/stat.h>

#include "platform/tool_assets.h"
#include "release_host.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"

namespace korvane {
namespace {

using test::read_file;
using test::write_file;

constexpr std::string_view kAsset = "#!/bin/sh\necho new yt-dlp\n";
constexpr std::string_view kEmptySha =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct FetchTest : testing::Test {
    test::ReleaseHost host;
    test::TempDir tools;
    std::filesystem::path target = tools / tool_file_name("yt-dlp");

    // yt-dlp comes from source; returns the fetch's outcome.
    std::expected<std::filesystem::path, std::string> fetch_with(const ReleaseSource& source) {
        ToolContext context = host.context(tools.path());
        context.sources.yt_dlp = source;
        return fetch_yt_dlp(target, context);
    }
};

TEST_F(FetchTest, WritesTheAssetFoundBehindARedirect) {
    auto fetched = fetch_with(host.publish("yt-dlp-asset", kAsset, "/redirect/1/"));
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, target);
    EXPECT_EQ(read_file(target), kAsset);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1)
        << "no temporary left";
}

TEST_F(FetchTest, SendsTheProgramsHeaders) {
    auto body = fetch_release(host.url("/echo"), std::chrono::seconds(5), host.ca_file());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "User-Agent: korvane/0.1\nAccept: */*\n");
}

TEST_F(FetchTest, FollowsNineRedirectsAndRefusesTheTenth) {
    host.publish("yt-dlp-asset", kAsset);
    auto nine = fetch_release(host.url("/redirect/9/yt-dlp-asset"), std::chrono::seconds(5),
                              host.ca_file());
    ASSERT_TRUE(nine) << nine.error();
    EXPECT_EQ(*nine, kAsset);
    auto ten = fetch_release(host.url("/redirect/10/yt-dlp-asset"), std::chrono::seconds(5),
                             host.ca_file());
    ASSERT_FALSE(ten);
    EXPECT_TRUE(ten.error().starts_with("error following redirect for url (https://127.0.0.1:"))
        << ten.error();
}

// Every failure leaves the old tool exactly as it was and no temporary file behind.
struct Failure {
    std::string name;
    std::string route;         // how the asset is served
    std::string expected;      // the whole text; "{url}" is the asset's URL
    bool prefix_only = false;  // expected is only how the text starts
    bool other_ca = false;     // the client trusts another CA
    bool wrong_checksum = false;
};

class FetchFailure : public FetchTest, public testing::WithParamInterface<Failure> {};

TEST_P(FetchFailure, LeavesTheOldToolAlone) {
    const Failure& c = GetParam();
    write_file(target, "old yt-dlp");
    ReleaseSource source = host.publish("yt-dlp-asset", kAsset, c.route);
    if (c.wrong_checksum)
        write_file(host.root() / "yt-dlp-asset.sha256", std::string(64, 'a') + "  yt-dlp-asset\n");
    if (c.route == "/status/204") {
        source.url =
            host.url("/status/204");  // an empty body, whose checksum the listing does not match
        write_file(host.root() / "yt-dlp-asset.sha256", std::string(64, '0') + "  yt-dlp-asset\n");
    }
    if (c.route.starts_with("/status/4") || c.route.starts_with("/status/5"))
        source.url = host.url(c.route);
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp = source;
    if (c.other_ca) context.sources.ca_file = host.other_ca_file();

    auto fetched = fetch_yt_dlp(target, context);
    ASSERT_FALSE(fetched);
    std::string expected = c.expected;
    if (auto at = expected.find("{url}"); at != std::string::npos)
        expected.replace(at, 5, source.url);
    if (c.prefix_only)
        EXPECT_TRUE(fetched.error().starts_with(expected)) << fetched.error();
    else
        EXPECT_EQ(fetched.error(), expected);
    EXPECT_EQ(read_file(target), "old yt-dlp");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchFailure,
    testing::Values(Failure{"NotFound", "/status/404",
                            "HTTP status client error (404 Not Found) for url ({url})"},
                    Failure{"ServerError", "/status/503",
                            "HTTP status server error (503 Service Unavailable) for url ({url})"},
                    Failure{"EmptyNoContent", "/status/204",
                            "Checksum mismatch for {url}: expected " + std::string(64, '0') +
                                ", got " + std::string(kEmptySha)},
                    Failure{"TruncatedBody", "/truncated/",
                            "error decoding response body for url ({url}): ", true},
                    Failure{"StalledBody", "/stall-body/",
                            "error decoding response body for url ({url}): operation timed out"},
                    Failure{"StalledResponse", "/stall-head/",
                            "error sending request for url ({url}): operation timed out"},
                    Failure{"CertificateFromAnotherCa", "/files/",
                            "error sending request for url ({url}): ", true, true},
                    Failure{
                        "WrongChecksum", "/files/",
                        "Checksum mismatch for {url}: expected " + std::string(64, 'a') + ", got ",
                        true, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(FetchTest, MissingChecksumMeansUnverified) {
    ReleaseSource source = host.publish("yt-dlp-asset", kAsset);
    source.checksum_url = host.url("/status/404");
    auto fetched = fetch_with(source);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "Could not verify " + source.url +
                                   ": HTTP status client error (404 Not Found) for url (" +
                                   source.checksum_url + ")");
    EXPECT_FALSE(tool_exists(target));

    write_file(host.root() / "yt-dlp-asset.sha256", "no hash here\n");
    source.checksum_url = host.url("/files/yt-dlp-asset.sha256");
    fetched = fetch_with(source);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "Could not verify " + source.url +
                                   ": no SHA-256 checksum found in " + source.checksum_url);
    EXPECT_FALSE(tool_exists(target));
}

TEST_F(FetchTest, MissingTargetFolderIsCreated) {
    target = tools / "a" / "b" / tool_file_name("yt-dlp");
    auto fetched = fetch_with(host.publish("yt-dlp-asset", kAsset));
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(read_file(target), kAsset);
}

TEST_F(FetchTest, EnsureYtDlpUsesAPresentCopyWithoutTheNetwork) {
    write_file(target, "old yt-dlp");
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp.url = "https://127.0.0.1:1/unreachable";  // any request would fail
    auto found = ensure_yt_dlp(context);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, target);
    EXPECT_EQ(read_file(target), "old yt-dlp");
}

TEST_F(FetchTest, EnsureYtDlpFetchesAMissingCopyOnce) {
    host.publish("yt-dlp-asset", kAsset);
    auto found = ensure_yt_dlp(host.context(tools.path()));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, target);
    EXPECT_EQ(read_file(target), kAsset);
    auto count =
        fetch_release(host.url("/count/yt-dlp-asset"), std::chrono::seconds(5), host.ca_file());
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, "1");
}

TEST_F(FetchTest, EnsureYtDlpReportsAnUnreachableHost) {
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp.url = "https://127.0.0.1:1/yt-dlp";
    auto found = ensure_yt_dlp(context);
    ASSERT_FALSE(found);
    EXPECT_TRUE(
        found.error().starts_with("error sending request for url (https://127.0.0.1:1/yt-dlp): "))
        << found.error();
    EXPECT_FALSE(tool_exists(target));
}

}  // namespace
}  // namespace korvane
