/*
 * Checks both directions of the talk with yt-dlp: the arguments built for it and the lines read
 * back from it. build_format_selector turns a quality and a format into a FormatRequest of sort,
 * selector and finishing options, which build_yt_dlp_arguments sets between the output template
 * and the fixed options. On the way back, yt_dlp_error_reason shortens error lines and
 * playlist_item_line recognises the start of a list item. These are checked as plain tables of
 * input and result. PlaylistTally keeps state from line to line, so its test feeds the lines in
 * the order of a real run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "download/download_job.h"
#include "download/failure_reason.h"
#include "download/format_selector.h"
#include "download/playlist_tally.h"

namespace korvane {
namespace {

using Finish = std::vector<std::string>;

// Every offered container: what is sorted first, and what FFmpeg makes of the download.
TEST(FormatSelector, OfferedContainers) {
    struct Case {
        const char* format;
        // Begins with its own comma, or is empty, so it can be appended straight after the
        // resolution.
        const char* codec_sort;
        Finish finish;
    };
    // mp4 and mkv are remuxed, which keeps the streams as they are, while webm and avi are
    // re-encoded. Streams meant for avi are merged into mkv first and converted from there.
    // "webm/mkv" lets the merge fall back to mkv when webm cannot hold the streams.
    const Case cases[] = {
        {"mp4",
         ",vcodec:h264,acodec:aac",
         {"--merge-output-format", "mp4", "--remux-video", "mp4"}},
        {"webm",
         ",vext:webm,acodec:opus",
         {"--merge-output-format", "webm/mkv", "--recode-video", "webm"}},
        {"mkv", "", {"--merge-output-format", "mkv", "--remux-video", "mkv"}},
        {"avi",
         "",
         {"--merge-output-format", "mkv", "--recode-video", "avi", "--ppa",
          "VideoConvertor:-c:v mpeg4 -vtag XVID -q:v 3"}},
    };
    // In yt-dlp's sort, plain "res" puts the highest resolution first, "+res" turns the order
    // round, and "res:720" prefers the largest up to 720.
    const std::pair<const char*, const char*> qualities[] = {
        {"best", "res"},     {"1080p", "res:1080"}, {"720p", "res:720"},
        {"480p", "res:480"}, {"360p", "res:360"},   {"worst", "+res"},
    };
    for (const Case& c : cases) {
        for (const auto& [quality, res] : qualities) {
            // For 1080p and mp4 the sort is "lang,res:1080,vcodec:h264,acodec:aac": language
            // outranks resolution, and resolution outranks codec. The selector takes the best
            // video with the best audio, or else the best single file, and is the same for all
            // containers.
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

TEST(DownloadArguments, OutputTemplateJoinsOnce) {
    // The separator is a wide character on Windows, so it is cast to char before it can be joined
    // to narrow text.
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    // A trailing backslash separates on Windows; on Linux it is part of the folder's name.
    EXPECT_EQ(build_output_template("D:\\Videos\\"),
              sep == '\\' ? "D:\\Videos\\%(title)s.%(ext)s" : "D:\\Videos\\/%(title)s.%(ext)s");
    // A trailing slash counts as a separator on both systems, so nothing is added after it.
    EXPECT_EQ(build_output_template("/home/u/videos/"), "/home/u/videos/%(title)s.%(ext)s");
    // Without a trailing separator the system's own is added, so on Windows this path ends up with
    // mixed slashes.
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
        // The folder as it must stand in the template, with the separator that is added when the
        // folder does not end in one.
        std::string folder_part;
    };
    // Each "%" is doubled on its own: "a%%b" becomes "a%%%%b", because a folder whose name has two
    // percent signs must come out with two. Left single, "100%(id)s" would be filled in with the
    // video's id and name another folder.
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

// Order matters at the end: "--" closes the options, so a URL that begins with "--exec=" is read
// as a URL and not as an option. The finishing options come straight after the selector, in the
// order the request gives them.
TEST(DownloadArguments, ListInOrderWithTheUrlAfterDoubleDash) {
    const FormatRequest format{
        "lang,res:720", "bv*+ba/b", {"--merge-output-format", "mkv", "--remux-video", "mkv"}};
    const std::vector<std::string> expected{
        "-o",
        "/out/%(title)s.%(ext)s",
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
        "--no-playlist",
        "--ignore-errors",
        "--newline",
        "--encoding",
        "utf-8",
        "--progress-template",
        "[download] %(progress._percent_str)s of %(progress._total_bytes_str)s at "
        "%(progress._speed_str)s ETA %(progress._eta_str)s",
        "--",
        "--exec=touch /tmp/x"};
    EXPECT_EQ(build_yt_dlp_arguments("/out/%(title)s.%(ext)s", format,
                                     std::filesystem::path("/opt/korvane"), "--exec=touch /tmp/x"),
              expected);

    // Without FFmpeg its location is not named.
    auto without = expected;
    // Positions 10 and 11 are "--ffmpeg-location" and its path. An argument added before them in
    // the list above shifts both numbers.
    without.erase(without.begin() + 10, without.begin() + 12);
    EXPECT_EQ(build_yt_dlp_arguments("/out/%(title)s.%(ext)s", format, std::nullopt,
                                     "--exec=touch /tmp/x"),
              without);

    // Only a blank sort drops "-S", only a blank selector drops "-f".
    for (const char* blank : {"", " ", "\t\n", "\xE3\x80\x80"}) {
        // The same blank serves as sort and selector. The last one is the ideographic space
        // U+3000, so blank covers more than ASCII white space.
        const auto args = build_yt_dlp_arguments("t", {blank, blank, {}}, std::nullopt, "u");
        EXPECT_EQ(std::count(args.begin(), args.end(), "-S"), 0) << blank;
        EXPECT_EQ(std::count(args.begin(), args.end(), "-f"), 0) << blank;
        // What is left: "-o" and its template, three switches, the encoding and the progress
        // template with a value each, then "--" and the URL, 2 + 3 + 2 + 2 + 2 = 11.
        EXPECT_EQ(args.size(), 11u);
    }
    // With "-S" gone, "-f" moves up to position 2. The selector is tested for being blank but
    // passed on untrimmed, leading space included.
    const auto args = build_yt_dlp_arguments("t", {"", " x", {}}, std::nullopt, "u");
    EXPECT_EQ(args[2], "-f");
    EXPECT_EQ(args[3], " x");
}

// yt-dlp's ERROR lines as it writes them, and the reason the status shows.
TEST(FailureReason, ErrorLinesLoseTheirAdvice) {
    // The "ERROR: " prefix goes, and so does "None: " where the id would stand, but "None of the
    // formats" stays because no colon follows. The text is cut where the cause in brackets, the
    // request to report or the advice about options begins, together with the full stop or
    // semicolon before it. Sentences ahead of the advice are kept, as in the age case. With
    // nothing to cut the line keeps its own full stop, as "This video is private." does.
    const std::pair<const char*, const char*> cases[] = {
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found (caused "
         "by <HTTPError 404: 'Not Found'>); please report this issue on  "
         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
         "template. Confirm you are on the latest version using  yt-dlp -U",
         "[generic] Unable to download webpage: HTTP Error 404: Not Found"},
        {"ERROR: [generic] None: 'nonsense' is not a valid URL. Set --default-search "
         "\"ytsearch\" (or run  yt-dlp \"ytsearch:nonsense\" ) to search YouTube",
         "[generic] 'nonsense' is not a valid URL"},
        {"ERROR: [generic] None: '--version' is not a valid URL. Set --default-search "
         "\"ytsearch\" (or run  yt-dlp \"ytsearch:--version\" ) to search YouTube",
         "[generic] '--version' is not a valid URL"},
        {"ERROR: [generic] clip: Requested format is not available. Use --list-formats for a "
         "list of available formats",
         "[generic] clip: Requested format is not available"},
        {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate "
         "for some users. Use --cookies-from-browser or --cookies for the authentication.",
         "[youtube] abc: Sign in to confirm your age. This video may be inappropriate for some "
         "users"},
        {"ERROR: Postprocessing: ffmpeg not found. Please install or provide the path using "
         "--ffmpeg-location",
         "Postprocessing: ffmpeg not found"},
        {"ERROR: Unable to download video: [Errno 28] No space left on device; please report "
         "this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
         "appropriate issue template.",
         "Unable to download video: [Errno 28] No space left on device"},
        {"ERROR: [vimeo] 123: This video is private.", "[vimeo] 123: This video is private."},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] "
         "Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection "
         "refused')))",
         "[generic] Unable to download webpage: <urlopen error [Errno 111] Connection "
         "refused>"},
        {"ERROR: fragment 1 not found, unable to continue",
         "fragment 1 not found, unable to continue"},
        {"ERROR: [x] None of the formats", "[x] None of the formats"},
    };
    for (const auto& [line, reason] : cases)
        EXPECT_EQ(yt_dlp_error_reason(line), reason) << line;

    // The prefix must open the line, in capitals and with the space after the colon; "ERROR:"
    // alone is not enough.
    for (const char* other : {"", "ERROR:", "WARNING: something", " ERROR: indented",
                              "[download] ERROR: in a title", "error: lower case"})
        EXPECT_EQ(yt_dlp_error_reason(other), std::nullopt) << other;
    // Still an error line, so the result is an empty reason and not nullopt. Callers have to tell
    // the two apart.
    EXPECT_EQ(yt_dlp_error_reason("ERROR: "), "");
}

// Works on the shortened reason, not the raw line: the first text is what yt_dlp_error_reason
// gives for the same failure in the table above.
TEST(FailureReason, FormatUnavailable) {
    EXPECT_TRUE(is_format_unavailable("[generic] clip: Requested format is not available"));
    EXPECT_FALSE(is_format_unavailable("[generic] Unable to download webpage: HTTP Error 404"));
    EXPECT_FALSE(is_format_unavailable(""));
}

// The line yt-dlp writes before each item of a list, and lines that only look like it.
TEST(PlaylistTally, ItemLines) {
    // The whole line must match, so a trailing space or a leading "x" is refused. Items count from
    // 1 and may not pass the count, which rules out "0 of 3" and "4 of 3". Both numbers must fit
    // 32 unsigned bits; one more than 4294967295 gives no item instead of wrapping to 0.
    const std::pair<const char*, std::optional<PlaylistItem>> cases[] = {
        {"[download] Downloading item 3 of 20", PlaylistItem{3, 20}},
        {"[download] Downloading item 1 of 1", PlaylistItem{1, 1}},
        {"[download] Downloading item 4294967295 of 4294967295",
         PlaylistItem{4294967295u, 4294967295u}},
        {"[download] Downloading item 4294967296 of 4294967296", std::nullopt},
        {"[download] Downloading item 0 of 3", std::nullopt},
        {"[download] Downloading item 4 of 3", std::nullopt},
        {"[download] Downloading item 3 of 20 ", std::nullopt},
        {"[download] Downloading item 3 of ", std::nullopt},
        {"[download] Downloading item of 20", std::nullopt},
        {"[download] Downloading item -3 of 20", std::nullopt},
        {"[download] Downloading item 3 of N/A", std::nullopt},
        {"[download] Downloading playlist: Test feed", std::nullopt},
        {"[generic] Playlist Test feed: Downloading 3 items of 3", std::nullopt},
        {"x[download] Downloading item 3 of 20", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, item] : cases) {
        const auto got = playlist_item_line(line);
        // Stops the test on a mismatch, so once got holds a value, item does too and both can be
        // read below.
        ASSERT_EQ(got.has_value(), item.has_value()) << line;
        if (got) {
            EXPECT_EQ(got->item, item->item) << line;
            EXPECT_EQ(got->count, item->count) << line;
        }
    }
}

// Every error line counts against the item being downloaded, each item once; an error before
// the first item is the list's own.
TEST(PlaylistTally, CountsFailedItemsOnce) {
    // One tally takes the whole run; the lines below build on the state left by the ones before.
    PlaylistTally tally;
    // take_line returns true only for a line that starts an item. With no item started, this error
    // is not added to the failures and does not make the run a list.
    EXPECT_FALSE(tally.take_line("ERROR: [generic] feed: Unable to download webpage"));
    EXPECT_FALSE(tally.is_list());
    EXPECT_EQ(tally.failed_count(), 0u);
    // Item 2 gets two error lines and must be listed once. The warning, the progress line and the
    // playlist's own lines change nothing. Item 4 fails in postprocessing, after its download, and
    // still counts as failed.
    const char* lines[] = {
        "[download] Downloading playlist: Test feed",
        "[download] Downloading item 1 of 4",
        "[download] 100.0% of 94.05KiB at 5.44MiB/s ETA NA",
        "[download] Downloading item 2 of 4",
        "ERROR: [download] Got error: HTTP Error 404: Not Found. Giving up after 10 retries",
        "ERROR: fragment 1 not found, unable to continue",
        "WARNING: [generic] Falling back on generic information extractor",
        "[download] Downloading item 3 of 4",
        "[download] Downloading item 4 of 4",
        "ERROR: Postprocessing: audio conversion failed",
        "[download] Finished downloading playlist: Test feed",
    };
    int starts = 0;
    // Adds 1 for each true result, so starts ends as the number of item lines, 4 of the 11.
    for (const char* line : lines)
        starts += tally.take_line(line);
    EXPECT_EQ(starts, 4);
    EXPECT_TRUE(tally.is_list());
    // The closing playlist line does not reset the current item; it stays at the last one started.
    EXPECT_EQ(tally.current.item, 4u);
    EXPECT_EQ(tally.current.count, 4u);
    // Item numbers in the order they failed. Items 1 and 3 had no error line, which leaves 4 - 2 =
    // 2 completed.
    EXPECT_EQ(tally.failed, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(tally.completed_count(), 2u);
}

}  // namespace
}  // namespace korvane
