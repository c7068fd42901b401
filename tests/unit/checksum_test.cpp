/*
 * Feeds checksum texts in several layouts to published_sha256 and compares the hash it returns, or
 * the code and subject of its failure, with what is expected. A table drives the one-byte texts,
 * and a second test widens PowerShell output to UTF-16 before reading it. The hash is expected in
 * lower case even where the input has it in upper case.
 */
#include "tools/checksum.h"

#include <gtest/gtest.h>

#include "support/job_error.h"

namespace korvane {
namespace {

// Differs from kB, so a lookup that takes the wrong line of a list shows up as a wrong hash.
const std::string kA(64, 'a');
const std::string kB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUpperB = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Case {
    const char* what;
    std::string text;
    std::string name;
    std::string expected;  // the hash, or "!" and the failure's code and subject
};

TEST(PublishedSha256, ReadsEveryPublishedForm) {
    const Case cases[] = {
        {"GNU list, the named line", kA + "  yt-dlp\n" + kB + "  yt-dlp.exe\n", "yt-dlp.exe", kB},
        {"GNU list, binary marker", kB + " *asset.zip\r\n", "asset.zip", kB},
        {"GNU list, names compared whole", kA + "  yt-dlp.exe.sig\n" + kB + "  yt-dlp.exe",
         "yt-dlp.exe", kB},
        {"GNU list without the asset", kA + "  other.zip\n", "asset.zip",
         "!checksum_not_listed asset.zip"},
        {"bare hash", kB + "\n", "x.zip", kB},
        {"bare hash in upper case", kUpperB, "x.zip", kB},
        {"byte-order mark", "\xEF\xBB\xBF" + kB + "  a.zip\n", "a.zip", kB},
        {"PowerShell Format-List",
         "\r\n\r\nAlgorithm : SHA256\r\nHash      : " + kUpperB +
             "\r\nPath      : D:\\a\\deno.zip\r\n\r\n",
         "deno.zip", kB},
        {"nothing usable", "Not Found", "a.zip", "!no_checksum_found "},
        {"too short a hash", std::string(63, 'a') + "  a.zip", "a.zip", "!no_checksum_found "},
        {"empty", "", "a.zip", "!no_checksum_found "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hash = published_sha256(c.text, c.name);
        // The "!" is cut off before comparing. "!no_checksum_found " keeps its last blank because
        // the subject is empty there: code, blank and nothing.
        if (c.expected.starts_with("!")) {
            ASSERT_FALSE(hash) << *hash;
            EXPECT_EQ(
                std::string(failure_code_name(hash.error().code)) + " " + hash.error().subject,
                c.expected.substr(1));
        } else {
            ASSERT_TRUE(hash) << hash.error();
            EXPECT_EQ(*hash, c.expected);
        }
    }
}

TEST(PublishedSha256, ReadsUtf16PowerShellOutput) {
    const std::string narrow = "Algorithm : SHA256\r\nHash      : " + kUpperB + "\r\n";
    // FF FE marks UTF-16 in little-endian order, so 'A' follows as 41 00. Adding a zero byte is
    // enough because narrow is plain ASCII.
    std::string wide = "\xFF\xFE";
    for (char c : narrow) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    auto hash = published_sha256(wide, "deno.zip");
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(*hash, kB);
}

}  // namespace
}  // namespace korvane
