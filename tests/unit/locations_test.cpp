/*
 * Checks where tools are installed, when one counts as present, and what the official release
 * sources must look like. Paths are built from a context's folder, or from the executable's folder
 * when none is given, joined with the platform's file name for the tool. The presence check
 * decides whether ensure_yt_dlp has to fetch anything. The digest and source checks cover the data
 * that a fetch is verified with.
 */
#include "tools/locations.h"

#include <gtest/gtest.h>

#include "platform/sha256.h"
#include "platform/tool_assets.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(Locations, ToolsLiveInTheToolFolder) {
    ToolContext context;
    context.directory = "/opt/korvane";
    EXPECT_EQ(yt_dlp_install_path(context),
              std::filesystem::path("/opt/korvane") / tool_file_name("yt-dlp"));
    EXPECT_EQ(deno_install_path(context),
              std::filesystem::path("/opt/korvane") / tool_file_name("deno"));
    // The FFmpeg paths take a bare folder instead of a context. A folder that already ends in a
    // slash, "/" or "/t/", must still give the plain joined path.
    EXPECT_EQ(ffmpeg_install_path("/"), std::filesystem::path("/" + tool_file_name("ffmpeg")));
    EXPECT_EQ(ffprobe_install_path("/t/"),
              std::filesystem::path("/t/" + tool_file_name("ffprobe")));
    EXPECT_EQ(tool_directory(context), std::filesystem::path("/opt/korvane"));
}

TEST(Locations, TheDefaultFolderIsTheExecutables) {
    auto dir = executable_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(tool_directory(), *dir);
    EXPECT_EQ(yt_dlp_install_path(), *dir / tool_file_name("yt-dlp"));
}

TEST(Locations, AnyObjectCountsAsPresent) {
    test::TempDir dir;
    test::write_file(dir / "file", "");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(tool_exists(dir / "file"));
    EXPECT_TRUE(tool_exists(dir / "folder"));
    EXPECT_FALSE(tool_exists(dir / "missing"));
    // A path that runs through a regular file has to come back as absent; the lookup error must
    // not escape as an exception.
    EXPECT_FALSE(tool_exists(dir / "file" / "below"));
}

TEST(Locations, AFolderNamedLikeYtDlpIsReturnedAsIs) {
    test::TempDir dir;
    ToolContext context;
    context.directory = dir.path();
    // Nothing can be fetched from this address, so the expected path can only come back if the
    // presence check alone settles the matter, without looking at what kind of object it is.
    context.sources.yt_dlp.url = "https://127.0.0.1:1/never";
    std::filesystem::create_directory(dir / tool_file_name("yt-dlp"));
    EXPECT_EQ(ensure_yt_dlp(context), dir / tool_file_name("yt-dlp"));
}

TEST(Sha256, MatchesKnownDigests) {
    // A failed digest yields its error text here, so the comparison below fails and prints the
    // reason.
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
        // The slash makes the asset name the whole last segment of the URL: "b.zip" would not pass
        // for ".../ab.zip".
        EXPECT_TRUE(s->url.ends_with("/" + s->asset_name)) << s->url;
    }
    // 30 s for an answer and 60 s of silence in a body, whatever the size: a slow link that
    // keeps moving brings even FFmpeg's archive; a cap far above the largest real asset.
    for (const ReleaseSource* s : {&sources.yt_dlp, &sources.deno, &sources.ffmpeg}) {
        EXPECT_EQ(s->timeout, std::chrono::seconds(30));
        EXPECT_EQ(s->stall_limit, std::chrono::seconds(60));
        EXPECT_EQ(s->max_body, std::uint64_t{512} << 20);
    }
    EXPECT_TRUE(sources.ca_file.empty());
}

}  // namespace
}  // namespace korvane
