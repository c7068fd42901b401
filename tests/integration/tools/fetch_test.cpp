// Release downloads over HTTPS: redirects, statuses, broken bodies, certificates, checksums.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "release_host.h"
#include "support/job_error.h"
#include "support/tool_runs.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"
#include "tools/tool.h"

namespace korvane {
namespace {

using test::fetch_release;
using test::read_file;
using test::write_file;

// The text differs from the "old yt-dlp" that other tests write first, so reading the target back
// tells which copy is there. Both line ends count in the comparison.
constexpr std::string_view kAsset = "#!/bin/sh\necho new yt-dlp\n";
// SHA-256 of zero bytes, the digest the 204 case expects after "got".
constexpr std::string_view kEmptySha =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// GoogleTest builds a new fixture for each test, so no published asset or installed tool carries
// over from one to the next. Tests publish on the host, adjust the returned source, fetch, then
// look at both the error text and the contents of the folder.
struct FetchTest : testing::Test {
    test::ReleaseHost host;
    test::TempDir tools;
    // Initialised from tools, so it must stay declared after it. It is not const because a test
    // may point it elsewhere before calling fetch_with, which reads it at the time of the call.
    std::filesystem::path target = tools / tool_file_name(Tool::YtDlp);

    // yt-dlp comes from source; returns the fetch's outcome.
    Cancellable<std::filesystem::path> fetch_with(const ReleaseSource& source) {
        // Only the yt-dlp source is replaced; the rest of the context stays as the host made it.
        // Tests that need another CA or a watch build their own context instead.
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
    // st_mode also carries the file type, so the mask keeps just the permission bits. 0755 means
    // the downloaded script can be run by everyone and written only by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries directly in the folder. The one entry is the target itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1)
        << "no temporary left";
}

TEST_F(FetchTest, SendsTheProgramsHeaders) {
    // The whole body is compared, so a header added to, dropped from or reordered in the echoed
    // list fails here.
    auto body = fetch_release(host.url("/echo"), std::chrono::seconds(5), host.ca_file());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "User-Agent: korvane/0.1\nAccept: */*\n");
}

// Pins the limit from both sides: a chain of nine hops still delivers the asset, one hop more is
// an error rather than the last response's body.
TEST_F(FetchTest, FollowsNineRedirectsAndRefusesTheTenth) {
    host.publish("yt-dlp-asset", kAsset);
    auto nine = fetch_release(host.url("/redirect/9/yt-dlp-asset"), std::chrono::seconds(5),
                              host.ca_file());
    ASSERT_TRUE(nine) << nine.error();
    EXPECT_EQ(*nine, kAsset);
    auto ten = fetch_release(host.url("/redirect/10/yt-dlp-asset"), std::chrono::seconds(5),
                             host.ca_file());
    ASSERT_FALSE(ten);
    // Only the start is compared, because the host's port follows and is not a fixed part of the
    // text.
    EXPECT_TRUE(
        error_text(ten.error()).starts_with("error following redirect for url (https://127.0.0.1:"))
        << ten.error();
}

// Every failure leaves the old tool exactly as it was and no temporary file behind.
struct Failure {
    // Also becomes the last part of the test's name, so it must be unique in the table and use
    // only characters GoogleTest accepts there.
    std::string name;
    std::string route;         // how the asset is served
    // Compared after the source's URL has been settled; texts that name only the host have no
    // placeholder and are used unchanged.
    std::string expected;      // the whole text; "{url}" is the asset's URL
    bool prefix_only = false;  // expected is only how the text starts
    bool other_ca = false;     // the client trusts another CA
    // The asset still arrives whole; its listing is overwritten with a digest of 64 times "a", so
    // the comparison is what fails.
    bool wrong_checksum = false;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Failure& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// testing::Test a second time beside the one FetchTest already has.
class FetchFailure : public FetchTest, public testing::WithParamInterface<Failure> {};

TEST_P(FetchFailure, LeavesTheOldToolAlone) {
    const Failure& c = GetParam();
    write_file(target, "old yt-dlp");
    // Publishing writes the asset's .sha256 listing as well, so the cases that replace the listing
    // must do so after this call.
    ReleaseSource source = host.publish("yt-dlp-asset", kAsset, c.route);
    if (c.wrong_checksum)
        write_file(host.root() / "yt-dlp-asset.sha256", std::string(64, 'a') + "  yt-dlp-asset\n");
    // This route carries no asset name, so the URL is set by hand. The checksum URL stays the
    // published one: a 204 passes as a success and the fetch gets as far as comparing digests.
    if (c.route == "/status/204") {
        source.url =
            host.url("/status/204");  // an empty body, whose checksum the listing does not match
        write_file(host.root() / "yt-dlp-asset.sha256", std::string(64, '0') + "  yt-dlp-asset\n");
    }
    // Status routes stand alone, without an asset name behind them. Matching on 4 and 5 keeps 204
    // out, which has been dealt with above.
    if (c.route.starts_with("/status/4") || c.route.starts_with("/status/5"))
        source.url = host.url(c.route);
    // A body that keeps moving, too slowly for a whole-request deadline.
    if (c.route.starts_with("/slow/")) source.limits.deadline = std::chrono::milliseconds(1500);
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp = source;
    // The host keeps its own certificate; only the client's trust changes, so the request fails
    // before a response is read.
    if (c.other_ca) context.sources.ca_file = host.other_ca_file();

    auto fetched = fetch_yt_dlp(target, context);
    ASSERT_FALSE(fetched);
    std::string expected = c.expected;
    // Must come after the last change to source.url, or the text would name the wrong address. The
    // 5 is the length of "{url}".
    if (auto at = expected.find("{url}"); at != std::string::npos)
        expected.replace(at, 5, source.url);
    // Prefix cases end in text the table leaves open, such as the TLS library's reason or the
    // digest actually computed.
    if (c.prefix_only)
        EXPECT_TRUE(error_text(fetched.error()).starts_with(expected)) << fetched.error();
    else
        EXPECT_EQ(error_text(fetched.error()), expected);
    EXPECT_EQ(read_file(target), "old yt-dlp");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1);
}

// The trailing flags are positional: prefix_only, other_ca, wrong_checksum. The three timing cases
// differ in where the time runs out: before any response, in a silent gap within the body, or over
// the whole transfer. At 700 ms a piece no gap reaches 1.5 s, so TooSlowInAll can only hit the
// deadline.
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
                            "The download from 127.0.0.1 stopped: nothing arrived for 1.5 s"},
                    Failure{"TooSlowInAll", "/slow/700/",
                            "The download from 127.0.0.1 did not finish within 1.5 s"},
                    Failure{"StalledResponse", "/stall-head/",
                            "Could not reach 127.0.0.1: no answer within 1.5 s"},
                    Failure{"CertificateFromAnotherCa", "/files/",
                            "error sending request for url ({url}): ", true, true},
                    Failure{
                        "WrongChecksum", "/files/",
                        "Checksum mismatch for {url}: expected " + std::string(64, 'a') + ", got ",
                        true, false, true}),
    [](const auto& info) { return info.param.name; });

// Two ways to have no usable checksum: the listing cannot be fetched, or it is fetched and holds
// no hash. Both refuse the asset although its own download would succeed.
TEST_F(FetchTest, MissingChecksumMeansUnverified) {
    ReleaseSource source = host.publish("yt-dlp-asset", kAsset);
    source.checksum_url = host.url("/status/404");
    auto fetched = fetch_with(source);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "Could not verify " + source.url +
                                   ": HTTP status client error (404 Not Found) for url (" +
                                   source.checksum_url + ")");
    // No tool was there beforehand, so an existing file would mean unverified bytes had been put
    // in place.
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
    // Neither "a" nor "b" exists yet, so the fetch has to create more than one level.
    target = tools / "a" / "b" / tool_file_name(Tool::YtDlp);
    auto fetched = fetch_with(host.publish("yt-dlp-asset", kAsset));
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(read_file(target), kAsset);
}

TEST_F(FetchTest, EnsureYtDlpUsesAPresentCopyWithoutTheNetwork) {
    // This text matches no published checksum, yet it is accepted: a present copy is used as
    // found, not verified again.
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
    // No source is set here, so the context the host hands out must already point at the published
    // asset.
    auto found = ensure_yt_dlp(host.context(tools.path()));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, target);
    EXPECT_EQ(read_file(target), kAsset);
    // The host keeps the count per asset and is asked on a separate route, so this request does
    // not add to it.
    auto count =
        fetch_release(host.url("/count/yt-dlp-asset"), std::chrono::seconds(5), host.ca_file());
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, "1");
}

// A host that cannot be reached is named, and the reason is said in plain words.
TEST_F(FetchTest, UnreachableHostsAreNamedInPlainWords) {
    const struct {
        std::string url, expected;
    } cases[] = {
        {"https://127.0.0.1:1/yt-dlp", "Could not reach 127.0.0.1: the connection was refused"},
        {"https://no-such-host.invalid/yt-dlp",
         "Could not reach no-such-host.invalid: the name could not be resolved (no network "
         "connection?)"},
    };
    for (const auto& c : cases) {
        ToolContext context = host.context(tools.path());
        // Port 1 has no listener and the .invalid domain is reserved never to resolve, so the two
        // cases fail at different steps: connecting and name lookup.
        context.sources.yt_dlp.url = c.url;
        auto found = ensure_yt_dlp(context);
        ASSERT_FALSE(found) << c.url;
        EXPECT_EQ(error_text(found.error()), c.expected);
        EXPECT_FALSE(tool_exists(target));
    }
}

TEST_F(FetchTest, ASlowBodyThatKeepsMovingArrivesWhole) {
    // Ten pieces 400 ms apart: longer in all than both bounds (1.5 s), never silent that long.
    const std::string asset(100'000, 'y');
    ReleaseSource source = host.publish("yt-dlp-asset", asset);
    source.url = host.url("/slow/400/yt-dlp-asset");
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
    FetchWatch watch;
    // Captures seen by reference and is read back without a lock, so every report must have been
    // made by the time fetch_yt_dlp returns.
    watch.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        seen.emplace_back(received, total);
    };
    ToolContext context = host.context(tools.path());
    context.sources.yt_dlp = source;
    auto fetched = fetch_yt_dlp(target, context, watch);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(read_file(target), asset);
    // The bytes went up step by step to the whole, and the size was known all along.
    ASSERT_GE(seen.size(), 3u);
    // Pairs compare by received first, and the total is the same throughout, so this checks that
    // the byte count never goes back. Equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back().first, asset.size());
    for (const auto& [received, total] : seen)
        EXPECT_EQ(total, std::optional<std::uint64_t>(asset.size()));
}

// A body over the cap fails before anything is written, whether its size is announced or not.
TEST_F(FetchTest, ABodyOverTheCapIsRefused) {
    write_file(target, "old yt-dlp");
    // The first route announces the size, the second does not, so there the excess shows only as
    // bytes arrive. Both must give the same text.
    for (const std::string route : {"/files/", "/unsized/"}) {
        ReleaseSource source = host.publish("yt-dlp-asset", std::string(4096, 'x'), route);
        source.limits.max_body = 1000;
        auto fetched = fetch_with(source);
        ASSERT_FALSE(fetched) << route;
        EXPECT_EQ(
            error_text(fetched.error()),
            "The download from 127.0.0.1 is larger than the limit of 1000 bytes: " + source.url);
        EXPECT_EQ(read_file(target), "old yt-dlp");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1);
    }
    // At the cap exactly is still fine.
    ReleaseSource source = host.publish("yt-dlp-asset", std::string(1000, 'x'), "/unsized/");
    // A body of 1000 bytes against a limit of 1000 passes, so the bound is inclusive.
    source.limits.max_body = 1000;
    auto fetched = fetch_with(source);
    ASSERT_TRUE(fetched) << fetched.error();
}

// A checksum file is held to a cap of its own, 1 MiB, whatever the asset's cap: over it the
// fetch cannot verify, and the old tool stays.
TEST_F(FetchTest, AChecksumFileIsReadUpToOneMiB) {
    constexpr std::size_t kMiB = 1 << 20;
    const struct {
        const char* name;
        std::string route;  // how the checksum file is served
        std::size_t size;   // of the checksum file: its line, then filler lines
        std::uint64_t asset_cap;
        bool verified;
    } cases[] = {
        {"OverOneMiB", "/files/", kMiB + 1, HttpsLimits{}.max_body, false},
        {"OverOneMiBUnsized", "/unsized/", kMiB + 1, HttpsLimits{}.max_body, false},
        {"AtOneMiB", "/files/", kMiB, HttpsLimits{}.max_body, true},
        {"AboveTheAssetsCap", "/files/", 4096, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since a verified one replaces it with the asset.
        write_file(target, "old yt-dlp");
        ReleaseSource source = host.publish("yt-dlp-asset", kAsset);
        std::string listing = read_file(host.root() / "yt-dlp-asset.sha256");
        // Grows the listing to exactly c.size in lines of at most 80 bytes. With 200 bytes to go
        // it adds 80, 80 and 40; with 1 to go it adds a bare newline. The loop condition keeps the
        // subtraction from wrapping below zero.
        while (listing.size() < c.size)
            listing +=
                std::string(std::min<std::size_t>(79, c.size - listing.size() - 1), '#') + "\n";
        ASSERT_EQ(listing.size(), c.size);
        write_file(host.root() / "yt-dlp-asset.sha256", listing);
        source.checksum_url = host.url(c.route + "yt-dlp-asset.sha256");
        // In AboveTheAssetsCap the asset fits within 1000 bytes while its listing has 4096, so
        // success shows that the asset's cap is not applied to the listing.
        source.limits.max_body = c.asset_cap;
        auto fetched = fetch_with(source);
        if (c.verified) {
            ASSERT_TRUE(fetched) << fetched.error();
            EXPECT_EQ(read_file(target), kAsset);
            continue;
        }
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error(),
                  "Could not verify " + source.url +
                      ": The download from 127.0.0.1 is larger than the limit of 1 MiB: " +
                      source.checksum_url);
        EXPECT_EQ(read_file(target), "old yt-dlp");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 1);
    }
}

// Cancel while the host says nothing, and while the body has stopped half-way: the fetch ends
// with Cancelled long before any bound of its own, and leaves nothing behind.
TEST_F(FetchTest, EnsureYtDlpStopsWhenCancelled) {
    for (const std::string route : {"/stall-head/", "/stall-body/"}) {
        ReleaseSource source = host.publish("yt-dlp-asset", std::string(100'000, 'y'), route);
        // Both bounds are far beyond the 300 ms at which the cancel comes, so neither can end the
        // fetch first.
        source.limits.timeout = source.limits.stall_limit = std::chrono::minutes(5);
        ToolContext context = host.context(tools.path());
        context.sources.yt_dlp = source;
        // Atomic because the canceller thread sets it while the fetch reads it through the watch.
        std::atomic<bool> cancel{false};
        FetchWatch watch;
        watch.cancelled = [&] { return cancel.load(); };
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel = true;
        });
        auto found = ensure_yt_dlp(context, watch);
        // Joined before the first ASSERT: a failed one returns from the test, and destroying a
        // thread that is still joinable terminates the program.
        canceller.join();
        ASSERT_FALSE(found) << route;
        EXPECT_EQ(found.error(), JobError(Cancelled{}));
        // Zero entries, not one: no old tool was written here, so even a partial target would
        // count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tools.path()), {}), 0) << route;
    }
}

}  // namespace
}  // namespace korvane
