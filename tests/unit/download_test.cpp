#include <gtest/gtest.h>

#include <filesystem>

#include "download/download_job.h"
#include "download/format_selector.h"

namespace korvane {
namespace {

TEST(FormatSelector, OfferedValues) {
    const char* formats[] = {"mp4", "webm", "mkv", "avi"};
    for (const char* f : formats) {
        const std::string ext = std::string("[ext=") + f + "]";
        EXPECT_EQ(build_format_selector("best", f), "best" + ext);
        EXPECT_EQ(build_format_selector("worst", f), "worst" + ext);
        for (const char* q : {"1080", "720", "480", "360"})
            EXPECT_EQ(build_format_selector(std::string(q) + "p", f),
                      std::string("best[height<=") + q + "]" + ext);
    }
}

TEST(FormatSelector, OddQualities) {
    struct Case {
        const char* quality;
        const char* format;
        const char* selector;
    };
    const Case cases[] = {
        {"720pp", "mp4", "best[height<=720][ext=mp4]"},
        {"+480p", "mp4", "best[height<=480][ext=mp4]"},
        {"-480p", "mp4", "best[height<=720][ext=mp4]"},
        {"p", "mp4", "best[height<=720][ext=mp4]"},
        {"", "mp4", "best[height<=720][ext=mp4]"},
        {"+", "mp4", "best[height<=720][ext=mp4]"},
        {"abc", "mp4", "best[height<=720][ext=mp4]"},
        {"0p", "mp4", "best[height<=0][ext=mp4]"},
        {"Best", "mp4", "best[height<=720][ext=mp4]"},
        {" 480p", "mp4", "best[height<=720][ext=mp4]"},
        {"480P", "mp4", "best[height<=720][ext=mp4]"},
        {"p480", "mp4", "best[height<=720][ext=mp4]"},
        {"4294967295p", "mp4", "best[height<=4294967295][ext=mp4]"},
        {"4294967296p", "mp4", "best[height<=720][ext=mp4]"},
        {"00000000000000000000360p", "webm", "best[height<=360][ext=webm]"},
        {"best", "", "best[ext=]"},
        {"1080p", " mkv ", "best[height<=1080][ext= mkv ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_format_selector(c.quality, c.format), c.selector) << c.quality;
}

TEST(DownloadArguments, OutputTemplateJoinsOnce) {
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    // A trailing backslash separates on Windows; on Linux it is part of the folder's name.
    EXPECT_EQ(build_output_template("D:\\Videos\\"),
              sep == '\\' ? "D:\\Videos\\%(title)s.%(ext)s" : "D:\\Videos\\/%(title)s.%(ext)s");
    EXPECT_EQ(build_output_template("/home/u/videos/"), "/home/u/videos/%(title)s.%(ext)s");
    EXPECT_EQ(build_output_template("/home/u/videos"),
              std::string("/home/u/videos") + sep + "%(title)s.%(ext)s");
    EXPECT_EQ(build_output_template("D:\\Videos"),
              std::string("D:\\Videos") + sep + "%(title)s.%(ext)s");
}

// yt-dlp reads "%" in the whole template: the folder's own are doubled, the file part's kept.
TEST(DownloadArguments, PercentInTheFolderIsTakenLiterally) {
    const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
    struct Case {
        const char* folder;
        std::string folder_part;
    };
    const Case cases[] = {
        {"/v/50% off", "/v/50%% off" + sep},
        {"/v/100%(id)s", "/v/100%%(id)s" + sep},
        {"/v/a%%b", "/v/a%%%%b" + sep},
        {"%", "%%" + sep},
        {"/v/%/", "/v/%%/"},
        {"/v/%(title)s.%(ext)s/", "/v/%%(title)s.%%(ext)s/"},
        {"/v/no percent", "/v/no percent" + sep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_output_template(c.folder), c.folder_part + "%(title)s.%(ext)s") << c.folder;
}

TEST(DownloadArguments, ListInOrderWithTheUrlAfterDoubleDash) {
    const std::vector<std::string> expected{
        "-o",
        "/out/%(title)s.%(ext)s",
        "-f",
        "best[ext=mp4]",
        "--newline",
        "--encoding",
        "utf-8",
        "--progress-template",
        "[download] %(progress._percent_str)s of %(progress._total_bytes_str)s at "
        "%(progress._speed_str)s ETA %(progress._eta_str)s",
        "--",
        "--exec=touch /tmp/x"};
    EXPECT_EQ(
        build_yt_dlp_arguments("/out/%(title)s.%(ext)s", "best[ext=mp4]", "--exec=touch /tmp/x"),
        expected);

    // Only a blank selector drops "-f".
    for (const char* blank : {"", " ", "\t\n", "\xE3\x80\x80"}) {
        const auto args = build_yt_dlp_arguments("t", blank, "u");
        EXPECT_EQ(std::count(args.begin(), args.end(), "-f"), 0) << blank;
        EXPECT_EQ(args.size(), expected.size() - 2);
    }
    EXPECT_EQ(build_yt_dlp_arguments("t", " x", "u")[3], " x");
}

}  // namespace
}  // namespace korvane
