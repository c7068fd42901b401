#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "download/download_job.h"
#include "download/format_selector.h"
#include "yt_dlp/report_lines.h"

namespace korvane {
namespace {

using Finish = std::vector<std::string>;

// Every offered container: what is sorted first, and what FFmpeg makes of the download. Only
// yt-dlp's converter, which runs for --recode-video alone, is given encoder options.
TEST(FormatSelector, OfferedContainers) {
    struct Case {
        const char* format;
        const char* codec_sort;
        Finish finish;
    };
    const Case cases[] = {
        {"mp4",
         ",vcodec:h264,acodec:aac",
         {"--merge-output-format", "mp4", "--remux-video", "mp4"}},
        {"webm",
         ",vext:webm,acodec:opus",
         {"--merge-output-format", "webm/mkv", "--recode-video", "webm", "--ppa",
          "VideoConvertor:-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -crf 28 "
          "-b:v 0"}},
        {"mkv", "", {"--merge-output-format", "mkv", "--remux-video", "mkv"}},
        {"avi",
         "",
         {"--merge-output-format", "mkv", "--recode-video", "avi", "--ppa",
          "VideoConvertor:-c:v mpeg4 -vtag XVID -q:v 3"}},
    };
    const std::pair<const char*, const char*> qualities[] = {
        {"best", "res"},     {"1080p", "res:1080"}, {"720p", "res:720"},
        {"480p", "res:480"}, {"360p", "res:360"},   {"worst", "+res"},
    };
    // The window offers exactly these.
    ASSERT_EQ(std::size(qualities), kQualities.size());
    for (std::size_t i = 0; i < kQualities.size(); ++i)
        EXPECT_EQ(qualities[i].first, kQualities[i]);
    for (const Case& c : cases) {
        for (const auto& [quality, res] : qualities) {
            const FormatRequest expected{std::string("lang,") + res + c.codec_sort, "bv*+ba/b",
                                         c.finish};
            EXPECT_EQ(build_format_selector(quality, c.format, true), expected)
                << c.format << " " << quality;
        }
    }
}

// Without FFmpeg nothing is merged, remuxed or re-encoded: one file already in the container.
TEST(FormatSelector, WithoutFfmpegOnlyWholeFilesInTheContainer) {
    // The sort is the same as with FFmpeg. The container moves into the selector as a filter,
    // since nothing can convert the file afterwards, and the finishing options stay empty.
    EXPECT_EQ(
        build_format_selector("720p", "mp4", false),
        (FormatRequest{"lang,res:720,vcodec:h264,acodec:aac", "b[ext=mp4][protocol!*=m3u8]", {}}));
    EXPECT_EQ(
        build_format_selector("best", "webm", false),
        (FormatRequest{"lang,res,vext:webm,acodec:opus", "b[ext=webm][protocol!*=m3u8]", {}}));
    EXPECT_EQ(build_format_selector("worst", "mkv", false),
              (FormatRequest{"lang,+res", "b[ext=mkv][protocol!*=m3u8]", {}}));
    EXPECT_EQ(build_format_selector("360p", "avi", false),
              (FormatRequest{"lang,res:360", "b[ext=avi][protocol!*=m3u8]", {}}));
    // A format that is not offered gives no container filter, but segmented m3u8 downloads are
    // still left out.
    EXPECT_EQ(build_format_selector("best", "flv", false),
              (FormatRequest{"lang,res", "b[protocol!*=m3u8]", {}}));
}

TEST(FormatSelector, OddQualities) {
    // A height is digits with an optional leading "+" and any number of trailing "p", so "720pp"
    // is 720 and "p480" is not a height. Anything else falls back to 720, including "Best" and
    // "WORST", as the names must match in case. The number must fit 32 unsigned bits: 4294967295
    // is kept and 4294967296 falls back. Leading zeros do not count towards that limit.
    const std::pair<const char*, const char*> cases[] = {
        {"720pp", "res:720"},
        {"+480p", "res:480"},
        {"-480p", "res:720"},
        {"p", "res:720"},
        {"", "res:720"},
        {"+", "res:720"},
        {"abc", "res:720"},
        {"0p", "res:0"},
        {"Best", "res:720"},
        {"WORST", "res:720"},
        {" 480p", "res:720"},
        {"480P", "res:720"},
        {"p480", "res:720"},
        {"4294967295p", "res:4294967295"},
        {"4294967296p", "res:720"},
        {"00000000000000000000360p", "res:360"},
    };
    // mkv adds no codec to the sort, so what follows "lang," is the resolution part alone.
    for (const auto& [quality, res] : cases)
        EXPECT_EQ(build_format_selector(quality, "mkv", true).sort, std::string("lang,") + res)
            << quality;
}

// A format text the window does not offer names no container: yt-dlp picks one for the
// streams, and the text never reaches its command line.
TEST(FormatSelector, OtherFormatsNameNoContainer) {
    // Names are matched exactly, without trimming or folding case. Pasted into a selector,
    // "mp4]/b[ext=webm" would close the filter and add a second choice; here it has to leave the
    // request as if no container were named.
    for (const char* format : {"", " mkv ", "MP4", "flv", "mp4]/b[ext=webm", "--exec"}) {
        // The quality still counts: 1080p stays in the sort although the format is ignored.
        EXPECT_EQ(build_format_selector("1080p", format, true),
                  (FormatRequest{"lang,res:1080", "bv*+ba/b", {}}))
            << format;
    }
}

// The sound alone: best or worst audio, a height counting as best, taken out by FFmpeg.
TEST(FormatSelector, AudioFormats) {
    struct Case {
        const char* quality;
        const char* format;
        FormatRequest expected;
    };
    // The two quality values are on different scales: mp3 gets a step of the variable bitrate
    // scale, m4a a bitrate.
    const Finish mp3{"-x", "--audio-format", "mp3", "--audio-quality", "2"};
    const Finish m4a{"-x", "--audio-format", "m4a", "--audio-quality", "192K"};
    // Only the exact "worst" turns the bitrate order round; "Worst", "8k" and the empty text count
    // as best. For m4a, aac stands before the bitrate, so an aac stream wins over another codec
    // with a higher bitrate. "+res" stays in each sort: if there is no separate audio and "b"
    // takes a file with video, the smallest picture is preferred.
    const Case cases[] = {
        {"best", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"1080p", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"720p", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"480p", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"360p", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"worst", "mp3", {"lang,+abr,+res", "ba/b", mp3}},
        {"8k", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"Worst", "mp3", {"lang,abr,+res", "ba/b", mp3}},
        {"best", "m4a", {"lang,acodec:aac,abr,+res", "ba/b", m4a}},
        {"720p", "m4a", {"lang,acodec:aac,abr,+res", "ba/b", m4a}},
        {"worst", "m4a", {"lang,acodec:aac,+abr,+res", "ba/b", m4a}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_format_selector(c.quality, c.format, true), c.expected)
            << c.format << " " << c.quality;
}

// Without FFmpeg only an audio file that already is mp3 or m4a, and not one made of segments.
TEST(FormatSelector, AudioWithoutFfmpegOnlyWholeAudioFiles) {
    // Two filters keep out segmented downloads here, dash and m3u8, where the video selectors name
    // only m3u8. The sort keeps its aac preference although the container is fixed.
    EXPECT_EQ(
        build_format_selector("720p", "m4a", false),
        (FormatRequest{
            "lang,acodec:aac,abr,+res", "ba[ext=m4a][protocol!*=dash][protocol!*=m3u8]", {}}));
    EXPECT_EQ(
        build_format_selector("worst", "m4a", false),
        (FormatRequest{
            "lang,acodec:aac,+abr,+res", "ba[ext=m4a][protocol!*=dash][protocol!*=m3u8]", {}}));
    // mp3 has no codec in its sort, with or without FFmpeg.
    EXPECT_EQ(
        build_format_selector("best", "mp3", false),
        (FormatRequest{"lang,abr,+res", "ba[ext=mp3][protocol!*=dash][protocol!*=m3u8]", {}}));
}

// The window's list is the table's, and each of its rows is either a container for video or the
// sound alone, which build_format_selector both know by that name.
TEST(FormatSelector, TheWindowOffersTheTable) {
    const std::vector<std::string_view> names(kFormatNames.begin(), kFormatNames.end());
    EXPECT_EQ(names, (std::vector<std::string_view>{"mp4", "webm", "mkv", "avi", "mp3", "m4a"}));
    for (const OfferedFormat& format : kOfferedFormats) {
        const std::string name(format.name);
        EXPECT_EQ(std::count(names.begin(), names.end(), format.name), 1) << name;
        EXPECT_EQ(is_audio_format(name), format.sound_alone) << name;
        const Finish finish = build_format_selector("best", name, true).finish;
        ASSERT_GE(finish.size(), 4u) << name;
        const std::string& container = format.sound_alone ? finish[2] : finish[3];
        EXPECT_EQ(container, name);
        // Encoder options go to the converter alone, never to a remux or to the audio step.
        const auto ppa = std::find(finish.begin(), finish.end(), "--ppa");
        EXPECT_EQ(ppa != finish.end(), format.re_encode) << name;
        if (ppa != finish.end()) {
            ASSERT_NE(ppa + 1, finish.end());
            EXPECT_TRUE(ppa[1].starts_with("VideoConvertor:")) << ppa[1];
            EXPECT_NE(std::find(finish.begin(), finish.end(), "--recode-video"), finish.end());
        }
    }
    EXPECT_EQ(kAudioQualities, (std::array<std::string_view, 2>{"best", "worst"}));
}

// The match is exact: other case and spaces on either side fail, and codec names such as "aac" and
// "opus" are not formats.
TEST(FormatSelector, AudioFormatsAreKnownByExactName) {
    for (const char* format : {"mp3", "m4a"})
        EXPECT_TRUE(is_audio_format(format)) << format;
    for (const char* format :
         {"mp4", "webm", "mkv", "avi", "MP3", " m4a", "m4a ", "", "aac", "opus"})
        EXPECT_FALSE(is_audio_format(format)) << format;
    // An audio name in other case is no audio format: it names no container either.
    EXPECT_EQ(build_format_selector("best", "MP3", true),
              (FormatRequest{"lang,res", "bv*+ba/b", {}}));
}

TEST(DownloadArguments, ListInOrderWithTheUrlAfterDoubleDash) {
    const FormatRequest format{
        "lang,res:720", "bv*+ba/b", {"--merge-output-format", "mkv", "--remux-video", "mkv"}};
    const std::vector<std::string> expected{"-o",
                                            "%(title)s.%(ext)s",
                                            "-S",
                                            "lang,res:720",
                                            "-f",
                                            "bv*+ba/b",
                                            "--merge-output-format",
                                            "mkv",
                                            "--remux-video",
                                            "mkv",
                                            "--ffmpeg-location",
                                            "/opt/korvane",
                                            "--concurrent-fragments",
                                            "4",
                                            "--no-playlist",
                                            "--ignore-errors",
                                            "--newline",
                                            "--encoding",
                                            "utf-8",
                                            "--progress-template",
                                            "download:" + download_report_template("m"),
                                            "--progress-template",
                                            "postprocess:" + postprocess_report_template("m"),
                                            "--",
                                            "--exec=touch /tmp/x"};
    EXPECT_EQ(
        build_yt_dlp_arguments("%(title)s.%(ext)s", format, std::filesystem::path("/opt/korvane"),
                               "--exec=touch /tmp/x", {}, "m"),
        expected);

    // Without FFmpeg its location is not named.
    auto without = expected;
    without.erase(without.begin() + 10, without.begin() + 12);
    EXPECT_EQ(build_yt_dlp_arguments("%(title)s.%(ext)s", format, std::nullopt,
                                     "--exec=touch /tmp/x", {}, "m"),
              without);

    // Only a blank sort drops "-S", only a blank selector drops "-f".
    for (const char* blank : {"", " ", "\t\n", "\xE3\x80\x80"}) {
        const auto args = build_yt_dlp_arguments("t", {blank, blank, {}}, std::nullopt, "u");
        EXPECT_EQ(std::count(args.begin(), args.end(), "-S"), 0) << blank;
        EXPECT_EQ(std::count(args.begin(), args.end(), "-f"), 0) << blank;
        EXPECT_EQ(args.size(), 15u);
    }
    const auto args = build_yt_dlp_arguments("t", {"", " x", {}}, std::nullopt, "u");
    EXPECT_EQ(args[2], "-f");
    EXPECT_EQ(args[3], " x");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The card's answer serves the download of its own link, from the same yt-dlp file, while it is
// fresh, and when the download reads the page as the card did (no cookies, no proxy).
TEST(AnswerUse, OnlyAFreshAnswerOfTheLinkFromTheSameYtDlp) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const FileStamp yt_dlp{"/tools/yt-dlp", 3'000'000, std::filesystem::file_time_type{}};
    const auto answer = [&](std::string url, Clock::duration age) {
        return std::make_shared<const ProbeAnswer>(ProbeAnswer{url, "{}", yt_dlp, now - age});
    };
    FileStamp bigger = yt_dlp, newer = yt_dlp, elsewhere = yt_dlp;
    bigger.size += 1;
    newer.modified += std::chrono::seconds(1);
    elsewhere.path = "/other/yt-dlp";
    DownloadOptions cookies, proxy;
    cookies.cookies = CookieSource::Firefox;
    proxy.proxy = "socks5://127.0.0.1:1080";
    struct Case {
        const char* what;
        std::shared_ptr<const ProbeAnswer> answer;
        std::optional<FileStamp> now_yt_dlp;
        DownloadOptions options;
        AnswerUse use;
    };
    const Case cases[] = {
        {"fresh",
         answer("https://v/a", std::chrono::seconds(5)),
         yt_dlp,
         {},
         AnswerUse::FromAnswer},
        {"at the limit", answer("https://v/a", kAnswerLifetime), yt_dlp, {}, AnswerUse::FromAnswer},
        {"none", nullptr, yt_dlp, {}, AnswerUse::NoAnswer},
        {"another link", answer("https://v/b", {}), yt_dlp, {}, AnswerUse::OtherLink},
        {"too old",
         answer("https://v/a", kAnswerLifetime + std::chrono::seconds(1)),
         yt_dlp,
         {},
         AnswerUse::TooOld},
        {"from the future",
         answer("https://v/a", -std::chrono::seconds(1)),
         yt_dlp,
         {},
         AnswerUse::TooOld},
        {"yt-dlp grew", answer("https://v/a", {}), bigger, {}, AnswerUse::OtherYtDlp},
        {"yt-dlp rewritten", answer("https://v/a", {}), newer, {}, AnswerUse::OtherYtDlp},
        {"another yt-dlp", answer("https://v/a", {}), elsewhere, {}, AnswerUse::OtherYtDlp},
        {"yt-dlp gone", answer("https://v/a", {}), std::nullopt, {}, AnswerUse::OtherYtDlp},
        {"cookies", answer("https://v/a", {}), yt_dlp, cookies, AnswerUse::ReadOtherwise},
        {"proxy", answer("https://v/a", {}), yt_dlp, proxy, AnswerUse::ReadOtherwise},
    };
    for (const Case& c : cases) {
        DownloadRequest request;
        request.url = "https://v/a";
        request.options = c.options;
        request.answer = c.answer;
        EXPECT_EQ(answer_use(request, c.now_yt_dlp, now), c.use) << c.what;
    }
}

}  // namespace
}  // namespace korvane
