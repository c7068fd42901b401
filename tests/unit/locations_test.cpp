/*
 * Checks where the tools and the configuration file are looked for, what counts as a tool being
 * present, and the values that the tool code builds on: names, SHA-256 digests and download
 * sources. Most path tests fill a ToolContext by hand and pass it to functions that derive paths
 * from its directory, so no test depends on another's state. Where real files matter, a temporary
 * folder stands in for the tool folder.
 */
#include "tools/locations.h"

#include <gtest/gtest.h>

#include "platform/executable_path.h"
#include "platform/sha256.h"
#include "platform/tool_assets.h"
#include "support/job_error.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(Locations, ToolsLiveInTheToolFolder) {
    ToolContext context;
    context.directory = "/opt/korvane";
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe})
        EXPECT_EQ(tool_path(context, tool),
                  std::filesystem::path("/opt/korvane") / tool_file_name(tool));
    EXPECT_EQ(config_file_path(context), std::filesystem::path("/opt/korvane/config.json"));
}

// The folder is found once, when the context is made; an unknown one gives no paths.
TEST(Locations, TheDefaultFolderIsTheExecutables) {
    auto dir = executable_dir();
    ASSERT_TRUE(dir);
    const ToolContext context;
    EXPECT_EQ(context.directory, *dir);
    EXPECT_EQ(tool_path(context, Tool::YtDlp), *dir / tool_file_name(Tool::YtDlp));

    ToolContext unknown;
    // The directory is an optional: emptied, it makes the path functions answer nullopt, while
    // ensure_yt_dlp, which returns a value or an error, must say why it failed.
    unknown.directory = std::nullopt;
    EXPECT_EQ(tool_path(unknown, Tool::Deno), std::nullopt);
    EXPECT_EQ(config_file_path(unknown), std::nullopt);
    EXPECT_EQ(ffmpeg_directory(unknown), std::nullopt);
    EXPECT_EQ(ensure_yt_dlp(unknown),
              std::unexpected(JobError(Failure{FailureCode::NoToolFolder})));
}

// Names and file names of the tools: the file names differ by system only in ".exe".
TEST(Tools, NamesAndFiles) {
    const struct {
        Tool tool;
        const char* name;
        const char* title;
    } cases[] = {
        {Tool::YtDlp, "yt-dlp", "yt-dlp"},
        {Tool::Deno, "deno", "Deno"},
        {Tool::Ffmpeg, "ffmpeg", "FFmpeg"},
        {Tool::Ffprobe, "ffprobe", "ffprobe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool_name(c.tool), c.name);
        EXPECT_EQ(tool_title(c.tool), c.title);
        EXPECT_EQ(tool_file_name(c.tool), executable_file_name(c.name));
    }
}

// Presence means that something exists at the path, whatever its type or size: the empty file and
// the folder both count.
TEST(Locations, AnyObjectCountsAsPresent) {
    test::TempDir dir;
    test::write_file(dir / "file", "");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(tool_exists(dir / "file"));
    EXPECT_TRUE(tool_exists(dir / "folder"));
    EXPECT_FALSE(tool_exists(dir / "missing"));
    // A path that goes through a regular file cannot be resolved, and this must come back as plain
    // false just as a missing name does.
    EXPECT_FALSE(tool_exists(dir / "file" / "below"));
}

TEST(Locations, AFolderNamedLikeYtDlpIsReturnedAsIs) {
    test::TempDir dir;
    ToolContext context;
    context.directory = dir.path();
    // An address on this machine's port 1, so that an attempt to download would not quietly
    // succeed; the expected path has to come from the folder already there.
    context.sources.yt_dlp.url = "https://127.0.0.1:1/never";
    std::filesystem::create_directory(dir / tool_file_name(Tool::YtDlp));
    EXPECT_EQ(ensure_yt_dlp(context), dir / tool_file_name(Tool::YtDlp));
}

TEST(Sha256, MatchesKnownDigests) {
    // Gives the digest or else the error text, so a failed hash shows its reason in the mismatch.
    const auto text = [](std::string_view bytes) {
        auto digest = sha256_hex(bytes);
        return digest ? *digest : digest.error();
    };
    EXPECT_EQ(text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReleaseSources, OfficialOnesVerifyOverHttps) {
    const ReleaseSources sources = official_release_sources();
    for (const ReleaseSource* s : {&sources.yt_dlp, &sources.deno, &sources.ffmpeg}) {
        EXPECT_TRUE(s->url.starts_with("https://")) << s->url;
        EXPECT_TRUE(s->checksum_url.starts_with("https://")) << s->checksum_url;
        // The slash makes the asset name match the whole last segment: "/old-a.zip" does not end
        // with "/a.zip".
        EXPECT_TRUE(s->url.ends_with("/" + s->asset_name)) << s->url;
    }
    // 30 s for an answer and 60 s of silence in a body, whatever the size: a slow link that
    // keeps moving brings even FFmpeg's archive; a cap far above the largest real asset.
    for (const ReleaseSource* s : {&sources.yt_dlp, &sources.deno, &sources.ffmpeg}) {
        EXPECT_EQ(s->limits.timeout, std::chrono::seconds(30));
        EXPECT_EQ(s->limits.stall_limit, std::chrono::seconds(60));
        // 512 shifted by 20 bits is 536,870,912 bytes, or 512 MiB.
        EXPECT_EQ(s->limits.max_body, std::uint64_t{512} << 20);
        EXPECT_EQ(s->limits, HttpsLimits{}) << "the one set of bounds, also a request's own";
    }
    EXPECT_EQ(kMaxChecksumBytes, std::uint64_t{1} << 20);
    EXPECT_TRUE(sources.ca_file.empty());
}

}  // namespace
}  // namespace korvane
