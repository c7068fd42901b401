#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "yt_dlp/error_line.h"
#include "yt_dlp/output_reader.h"
#include "yt_dlp/progress.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

struct Events {
    std::vector<std::string> logs;
    std::vector<float> progress;
};

Events take_events(JobEventReceiver& rx) {
    Events out;
    while (auto event = rx.try_recv()) {
        if (auto* log = std::get_if<JobEvent::Log>(&event->kind)) out.logs.push_back(log->text);
        if (auto* p = std::get_if<JobEvent::Progress>(&event->kind))
            out.progress.push_back(p->fraction);
    }
    return out;
}

// The Log lines that a stream of bytes gives, fed in pieces of chunk bytes.
std::vector<std::string> log_lines(std::string_view bytes, std::size_t chunk) {
    auto [tx, rx] = make_channel<JobEvent>();
    auto state = make_output_reader_state(tx);
    LineSplitter splitter;
    const auto on_line = [&](std::string_view line) { handle_output_line(line, state); };
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        splitter.feed(bytes.substr(i, chunk), on_line);
    splitter.finish(on_line);
    return take_events(rx).logs;
}

using Lines = std::vector<std::string>;

TEST(OutputLines, SplittingTrimmingAndDecoding) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\n\n\rc",
         {"a", "b", "c"}},  // CR LF, LF, blank runs and a last line without a break
        {"\n\r\n\r", {}},
        {" \t \t\n", {}},      // blank lines are neither logged nor parsed
        {"  x  \n", {"  x"}},  // leading white space stays
        {"tab\t\v\f\r", {"tab"}},
        {"\xC3\xA9\n", {"\u00e9"}},  // UTF-8 arrives as UTF-8
        {"\xE9\n", {"\u00e9"}},      // a byte outside any sequence is Latin-1
        {"caf\xC3\xA9 \xE9t\xE9\n", {"caf\u00e9 \u00e9t\u00e9"}},
        {"\xE6\x97\xA5\xE6\x9C\xAC\n", {"\u65e5\u672c"}},
        {"\xE6\x97x\n", {"\u00e6\u0097x"}},  // a cut-off sequence: each byte on its own
        {"\xC0\xAF\xED\xA0\x80\n", {"\u00c0\u00af\u00ed\u00a0\u0080"}},  // overlong and surrogate
        {"x\xA0\n", {"x"}},  // a lone 0xA0 is U+00A0, which the trim removes
        {"x\xC2\xA0\xE3\x80\x80\xC2\x85\n", {"x"}},  // NBSP, ideographic space, NEL
        {"\xA0\xA0\n", {}},
        {"end without break", {"end without break"}},
        {"two\rlines\n", {"two", "lines"}},
    };
    for (const auto& c : cases) {
        // Whole, byte by byte and in threes: a sequence cut between reads must stay whole.
        for (std::size_t chunk :
             {std::max<std::size_t>(c.bytes.size(), 1), std::size_t{1}, std::size_t{3}})
            EXPECT_EQ(log_lines(c.bytes, chunk), c.lines)
                << "chunk " << chunk << ": " << testing::PrintToString(c.bytes);
    }
}

TEST(OutputLines, LongLineAcrossManyReads) {
    const std::string line(3 * kOutputReadSize + 17, 'y');
    EXPECT_EQ(log_lines(line + "\nz", kOutputReadSize), (Lines{line, "z"}));
}

TEST(ProgressPercent, Lines) {
    struct Case {
        std::string line;
        std::optional<float> percent;
    };
    const std::vector<Case> cases = {
        {"[download] 100% of 10.00MiB", 100.0f},
        {"[download]  12.5% of ~  3.00MiB", 12.5f},
        {"[download]  45.2% of   50.00MiB at    2.00MiB/s ETA 00:20", 45.2f},
        {"[x] 150% 50%", 50.0f},  // out of range, then the next token
        {"progress 42%", 42.0f},  // no brackets: the whole line
        {"[50%]", std::nullopt},  // the token "[50%]" does not parse
        {"%%", std::nullopt},
        {"abc%", std::nullopt},
        {"+5%", 5.0f},
        {"5%%", 5.0f},
        {"0%", 0.0f},
        {"-0%", 0.0f},
        {"-1%", std::nullopt},
        {"100.0001%", std::nullopt},
        {"+-5%", std::nullopt},
        {"inf% nan% 1e2%", 100.0f},  // not a number and infinity fail the range test
        {"1e%", std::nullopt},
        {"[a] 5 % 7%", 7.0f},  // "%" alone is no number
        {"[tag] no numbers", std::nullopt},
        {"10% [tag] nothing here", 10.0f},  // pass 1 finds nothing after "]", pass 2 does
        {"[a] x%\u00a040%", 40.0f},         // NBSP separates tokens too
        {"[a]\u300030%", 30.0f},            // ideographic space separates tokens
        {"] 20% [x]", 20.0f},               // no "]" after the "[": the whole line
        {"[a] [b] 60%", 60.0f},
        {"", std::nullopt},
        {"%", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_progress_percent(c.line);
        ASSERT_EQ(got.has_value(), c.percent.has_value()) << c.line;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.percent) << c.line;
            EXPECT_FALSE(std::signbit(*got) && *got != 0.0f) << c.line;
        }
    }
}

TEST(ProgressFigures, SpeedAndTimeLeftOfTheTemplatesLines) {
    struct Case {
        std::string line;
        std::string speed, eta;
    };
    const std::vector<Case> cases = {
        {"[download]  37.2% of   10.00MiB at    2.10MiB/s ETA 00:15", "2.10MiB/s", "00:15"},
        {"[download] 100.0% of   10.00MiB at    5.00MiB/s ETA NA", "5.00MiB/s", ""},
        {"[download]   0.0% of   10.00MiB at  Unknown B/s ETA Unknown", "", ""},
        {"[download]  12.5% of        N/A at  980.00KiB/s ETA 01:02:03", "980.00KiB/s", "01:02:03"},
        {"[download]  99.0% of 1.00GiB at 1.00KiB/s ETA --:--:--", "1.00KiB/s", ""},
        {"[download]  37.2% of NA at NA ETA NA", "", ""},
        // Other shapes give nothing.
        {"[download] Destination: Cats at 50% ETA soon", "", ""},
        {"[download]  37.2% of 10.00MiB in 00:00:02 at 5.00MiB/s", "", ""},
        {"[ffmpeg]  37.2% of 10MiB at 2MiB/s ETA 00:15", "", ""},
        {"[download] x of 10MiB at 2MiB/s ETA 00:15", "", ""},
        {"[download]  37.2% of 10MiB at 2 apples ETA 00:15", "", "00:15"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const ProgressFigures figures = parse_progress_figures(c.line);
        EXPECT_EQ(figures.speed, c.speed) << c.line;
        EXPECT_EQ(figures.eta, c.eta) << c.line;
    }
}

TEST(OutputLines, ProgressCarriesSpeedAndTimeLeft) {
    auto [tx, rx] = make_channel<JobEvent>();
    auto state = make_output_reader_state(tx, [t = TimePoint{}]() mutable {
        return t += 1s;  // each line a second after the one before
    });
    handle_output_line("[download]  37.2% of   10.00MiB at    2.10MiB/s ETA 00:15\r", state);
    std::optional<JobEvent::Progress> progress;
    while (auto event = rx.try_recv())
        if (auto* p = std::get_if<JobEvent::Progress>(&event->kind)) progress = *p;
    ASSERT_TRUE(progress);
    EXPECT_FLOAT_EQ(progress->fraction, 0.372f);
    EXPECT_EQ(progress->speed, "2.10MiB/s");
    EXPECT_EQ(progress->eta, "00:15");
}

// A clock the test moves by hand.
struct FakeClock {
    TimePoint now{};
    MonotonicClock function() {
        return [this] { return now; };
    }
};

std::string progress_line(const char* percent) {
    return std::string("[download] ") + percent + " of 10.00MiB at 1.00MiB/s ETA 00:05";
}

TEST(OutputLines, ProgressAtMostOncePer100Ms) {
    FakeClock clock;
    auto [tx, rx] = make_channel<JobEvent>();
    auto state = make_output_reader_state(tx, clock.function());  // starts at 0

    clock.now += 99ms;
    handle_output_line(progress_line("1.0%"), state);  // too soon after the reader started
    clock.now += 1ms;
    handle_output_line(progress_line("2.0%"), state);  // 100 ms: sent
    clock.now += 30ms;
    handle_output_line(progress_line("3.0%"), state);  // 30 ms later: dropped, still logged
    clock.now += 70ms;
    handle_output_line(progress_line("5.0%"), state);    // 100 ms after the last: sent
    handle_output_line(progress_line("100.0%"), state);  // the end of a file always goes
    handle_output_line("no percentage", state);

    const Events events = take_events(rx);
    EXPECT_EQ(events.logs.size(), 6u);
    EXPECT_EQ(events.progress, (std::vector<float>{0.02f, 0.05f, 1.0f}));
}

TEST(OutputLines, FailedSendsAreIgnored) {
    auto [tx, rx] = make_channel<JobEvent>();
    { auto gone = std::move(rx); }
    FakeClock clock;
    auto state = make_output_reader_state(tx, clock.function());
    clock.now += 1s;
    handle_output_line(progress_line("50%"), state);
    EXPECT_EQ(state.last_progress, clock.now);  // the clock moves on even though nobody listens
}

// What a line tells besides being logged, in a form a test can compare.
std::vector<std::string> typed_events(const std::vector<std::string>& lines) {
    auto [tx, rx] = make_channel<JobEvent>();
    FakeClock clock;
    auto state = make_output_reader_state(tx, clock.function());
    for (const auto& line : lines) {
        clock.now += 1s;
        handle_output_line(line, state);
    }
    std::vector<std::string> out;
    while (auto event = rx.try_recv()) {
        std::visit(
            [&out](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, JobEvent::Log>) {
                    if (e.kind != LineKind::Plain)
                        out.push_back(e.kind == LineKind::Error ? "error line" : "warning line");
                } else if constexpr (std::is_same_v<E, JobEvent::Progress>) {
                    out.push_back("progress " + std::to_string(std::lround(e.fraction * 100)));
                } else if constexpr (std::is_same_v<E, JobEvent::StageChanged>) {
                    constexpr const char* kStages[] = {"fetching", "reading",    "downloading",
                                                       "merging",  "converting", "already"};
                    constexpr const char* kRoles[] = {"", " video", " audio"};
                    std::string text = std::string(kStages[static_cast<int>(e.stage)]) +
                                       kRoles[static_cast<int>(e.role)];
                    if (!e.detail.empty()) text += " " + e.detail;
                    out.push_back(text);
                } else if constexpr (std::is_same_v<E, JobEvent::ListChanged>) {
                    out.push_back(std::string(e.new_item ? "item " : "list ") +
                                  std::to_string(e.list.item) + "/" + std::to_string(e.list.count) +
                                  " videos " + std::to_string(e.list.videos) + " failed " +
                                  std::to_string(e.list.failed));
                } else if constexpr (std::is_same_v<E, JobEvent::Failure>) {
                    out.push_back(
                        std::string(e.format_unavailable ? "unavailable: " : "failure: ") +
                        e.reason);
                }
            },
            event->kind);
    }
    return out;
}

// yt-dlp's lines as both versions write them, and what korvane makes of them.
TEST(OutputLines, TypedEvents) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"split streams: video, then audio, then the merge",
         {"[generic] Extracting URL: http://127.0.0.1/x.mpd",
          "[info] x: Downloading 1 format(s): v1+a1", "[download] Destination: x.fv1.mp4",
          progress_line("100.0%"), "[download] Destination: x.fa1.m4a",
          "[Merger] Merging formats into \"x.mp4\""},
         {"downloading video", "progress 100", "downloading audio", "merging"}},
        {"one file, converted",
         {"[info] x: Downloading 1 format(s): 22", "[download] Destination: /d/x.mp4",
          "[VideoConvertor] Converting video from mp4 to webm; Destination: /d/x.webm",
          "[VideoRemuxer] Remuxing video from mp4 to mkv; Destination: /d/x.mkv",
          "[VideoRemuxer] Not remuxing media file \"/d/x.mkv\"; already is in target format mkv",
          "[ExtractAudio] Destination: /d/x.mp3"},
         {"downloading", "converting webm", "converting mkv", "converting mp3"}},
        {"a file already there",
         {"[download] /d/Clip 99% off.mp4 has already been downloaded", progress_line("100%")},
         {"already /d/Clip 99% off.mp4", "progress 100"}},
        {"a percentage in a title is no progress",
         {"[download] Destination: Sale 99% off.mp4", "[download] 50% of a title at x ETA"},
         {"downloading"}},
        {"a list: items, an error before the first, errors, a warning",
         {"ERROR: [generic] feed: Unable to download webpage", "[download] Downloading item 1 of 3",
          "[info] a: Downloading 1 format(s): 0+1", "[download] Destination: a.f0.mp4",
          "[download] Downloading item 2 of 3", "[download] Destination: b.mp4",
          "ERROR: [generic] b: Requested format is not available. Use --list-formats for a list of "
          "available formats",
          "WARNING: [generic] Falling back on generic information extractor",
          "[download] Downloading item 3 of 3"},
         {"error line", "failure: [generic] feed: Unable to download webpage",
          "item 1/3 videos 3 failed 0", "downloading video", "item 2/3 videos 3 failed 0",
          "downloading", "error line",
          "unavailable: [generic] b: Requested format is not available",
          "list 2/3 videos 3 failed 1", "warning line", "item 3/3 videos 3 failed 1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed_events(c.lines), c.events) << c.what;
}

// Where the file ended up after every step, as yt-dlp named it last.
TEST(OutputLines, FinalFile) {
    struct Case {
        std::vector<std::string> lines;
        std::string file;
    };
    const Case cases[] = {
        {{"[download] Destination: x.fv1.mp4", "[download] Destination: x.fa1.m4a",
          "[Merger] Merging formats into \"x y.mp4\"", "Deleting original file x.fv1.mp4"},
         "x y.mp4"},
        {{"[download] Destination: x.mp4",
          "[VideoConvertor] Converting video from mp4 to webm; Destination: x.webm"},
         "x.webm"},
        {{"[download] Destination: x.webm",
          "[VideoRemuxer] Not remuxing media file \"x.webm\"; already is in target format webm"},
         "x.webm"},
        {{"[download] Destination: x.m4a", "[ExtractAudio] Destination: x.mp3"}, "x.mp3"},
        {{"[download] Clip 99% off.mp4 has already been downloaded"}, "Clip 99% off.mp4"},
        {{"[generic] Extracting URL: http://127.0.0.1/x"}, ""},
    };
    for (const Case& c : cases) {
        auto [tx, rx] = make_channel<JobEvent>();
        auto state = make_output_reader_state(tx);
        for (const std::string& line : c.lines)
            handle_output_line(line, state);
        EXPECT_EQ(state.final_file, c.file) << c.lines.front();
    }
}

// The files the stages name, in order: the one named last is where the download ends.
std::vector<std::string> named_files(const std::vector<std::string>& lines) {
    auto [tx, rx] = make_channel<JobEvent>();
    auto state = make_output_reader_state(tx);
    for (const auto& line : lines)
        handle_output_line(line, state);
    std::vector<std::string> files;
    while (auto event = rx.try_recv())
        if (auto* stage = std::get_if<JobEvent::StageChanged>(&event->kind);
            stage && !stage->file.empty())
            files.push_back(stage->file);
    return files;
}

TEST(OutputLines, StagesNameTheFilesTheyWrite) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"video and audio apart, then merged (the merge names its file in quotes)",
         {"[info] x: Downloading 1 format(s): v1+a1", "[download] Destination: /d/x.fv1.mp4",
          "[download] Destination: /d/x.fa1.m4a",
          "[Merger] Merging formats into \"/d/x \"y\".mp4\"",
          "Deleting original file /d/x.fv1.mp4 (pass -k to keep)"},
         {"/d/x.fv1.mp4", "/d/x.fa1.m4a", "/d/x \"y\".mp4"}},
        {"converted, remuxed, not remuxed",
         {"[download] Destination: /d/x.mp4",
          "[VideoConvertor] Converting video from mp4 to webm; Destination: /d/x.webm",
          "[VideoRemuxer] Remuxing video from webm to mkv; Destination: /d/x.mkv",
          "[VideoRemuxer] Not remuxing media file \"/d/x.mkv\"; already is in target format mkv"},
         {"/d/x.mp4", "/d/x.webm", "/d/x.mkv"}},
        {"sound extracted",
         {"[download] Destination: /d/クリップ.webm",
          "[ExtractAudio] Destination: /d/クリップ.mp3"},
         {"/d/クリップ.webm", "/d/クリップ.mp3"}},
        {"already there: nothing fetched, the file named",
         {"[download] /d/Clip 99% off.mp4 has already been downloaded"},
         {"/d/Clip 99% off.mp4"}},
        {"a relative name as yt-dlp prints it", {"[download] Destination: x.mp4"}, {"x.mp4"}},
        {"no stage names a file",
         {"[generic] x: Downloading webpage", "[download] 100% of 1KiB"},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(named_files(c.lines), c.files) << c.what;
}

// Lists as yt-dlp goes through them, and what the status will count: lists within lists count
// as the videos they hold, each failing video once; item lines that a title forged (a title
// may hold a line feed, and yt-dlp prints it raw) are not items.
TEST(OutputLines, ListCounts) {
    const auto start = [](const char* title, int count) {
        return std::vector<std::string>{std::string("[download] Downloading playlist: ") + title,
                                        std::string("[generic] Playlist ") + title +
                                            ": Downloading " + std::to_string(count) +
                                            " items of " + std::to_string(count)};
    };
    const auto item = [](int i, int n) {
        return "[download] Downloading item " + std::to_string(i) + " of " + std::to_string(n);
    };
    const std::string error = "ERROR: [generic] None: Unable to download webpage: HTTP Error 404";
    const auto finish = [](const char* title) {
        return std::string("[download] Finished downloading playlist: ") + title;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> parts;
        ListProgress end;
    };
    const Case cases[] = {
        {"a channel with two tabs, 3 + 4 videos, 2 failing",
         {start("Channel", 2),
          {item(1, 2)},
          start("Videos", 3),
          {item(1, 3), item(2, 3), error, error, item(3, 3)},
          {finish("Videos")},
          {item(2, 2)},
          start("Shorts", 4),
          {item(1, 4), error, item(2, 4), item(3, 4), item(4, 4)},
          {finish("Shorts"), finish("Channel")}},
         {0, 0, 7, 2}},
        {"a list and a video side by side, the inner list's second item failing",
         {start("Outer", 2),
          {item(1, 2)},
          start("Tab", 2),
          {item(1, 2), item(2, 2), error},
          {finish("Tab"), item(2, 2), finish("Outer")}},
         {0, 0, 3, 1}},
        {"a list whose inner list could not be read: that item failed",
         {start("Outer", 2), {item(1, 2), error, item(2, 2), finish("Outer")}},
         {0, 0, 2, 1}},
        {"a title holding a forged item line, before and after the real count",
         {{"[download] Downloading playlist: Outer", item(9, 9), "[generic] Playlist Outer",
           item(9, 9) + ": Downloading 2 items of 2", item(1, 2),
           "[download] Downloading item 1 of 2 and more", item(2, 2),
           "[download] Finished downloading playlist: Outer", item(9, 9)}},
         {0, 0, 2, 0}},
        {"30 failing items of 30",
         {start("Feed", 30),
          [&] {
              std::vector<std::string> lines;
              for (int i = 1; i <= 30; ++i) {
                  lines.push_back(item(i, 30));
                  lines.push_back(error);
              }
              return lines;
          }()},
         {30, 30, 30, 30}},
    };
    for (const Case& c : cases) {
        auto [tx, rx] = make_channel<JobEvent>();
        auto state = make_output_reader_state(tx);
        for (const auto& part : c.parts)
            for (const auto& line : part)
                handle_output_line(line, state);
        EXPECT_EQ(state.playlist.progress(), c.end) << c.what;
        std::optional<ListProgress> last;
        while (auto event = rx.try_recv())
            if (auto* list = std::get_if<JobEvent::ListChanged>(&event->kind)) last = list->list;
        ASSERT_TRUE(last) << c.what;
        EXPECT_EQ(last->videos, c.end.videos) << c.what;
        EXPECT_EQ(last->failed, c.end.failed) << c.what;
    }
}

// yt-dlp's ERROR lines as it writes them, and the reason the status shows.
TEST(FailureReason, ErrorLinesLoseTheirAdvice) {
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

    for (const char* other : {"", "ERROR:", "WARNING: something", " ERROR: indented",
                              "[download] ERROR: in a title", "error: lower case"})
        EXPECT_EQ(yt_dlp_error_reason(other), std::nullopt) << other;
    EXPECT_EQ(yt_dlp_error_reason("ERROR: "), "");
}

TEST(FailureReason, FormatUnavailable) {
    EXPECT_TRUE(is_format_unavailable("[generic] clip: Requested format is not available"));
    EXPECT_FALSE(is_format_unavailable("[generic] Unable to download webpage: HTTP Error 404"));
    EXPECT_FALSE(is_format_unavailable(""));
}

// The line yt-dlp writes before each item of a list, and lines that only look like it.
TEST(OutputLines, ItemLines) {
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
        const auto got = playlist_item_line(line);  // NOLINT
        ASSERT_EQ(got.has_value(), item.has_value()) << line;
        if (got) {
            EXPECT_EQ(got->item, item->item) << line;
            EXPECT_EQ(got->count, item->count) << line;
        }
    }
}

// yt-dlp's reasons for common network failures, from urllib (Linux and Windows errno texts)
// and requests, in the words the program's own fetches use.
TEST(ErrorLines, NetworkFailuresInPlainWords) {
    const std::string url = "https://media.example.org/watch?v=1";
    const std::string host = "Could not reach media.example.org: ";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"[generic] Unable to download webpage: <urlopen error [Errno 111] Connection refused>",
         host + "the connection was refused"},
        {"Unable to download webpage: <urlopen error [WinError 10061] No connection could be made "
         "because the target machine actively refused it>",
         host + "the connection was refused"},
        {"[generic] Unable to download webpage: <urlopen error [Errno -2] Name or service not "
         "known>",
         host + "the name could not be resolved (no network connection?)"},
        {"Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name "
         "resolution>",
         host + "the name could not be resolved (no network connection?)"},
        {"Unable to download webpage: <urlopen error [Errno 11001] getaddrinfo failed>",
         host + "the name could not be resolved (no network connection?)"},
        {"Unable to download webpage: <urlopen error [Errno 101] Network is unreachable>",
         host + "no route to it (no network connection?)"},
        {"Unable to download webpage: The read operation timed out",
         host + "it did not answer in time"},
        {"Unable to download webpage: HTTP Error 404: Not Found", std::nullopt},
        {"[generic] b: Requested format is not available", std::nullopt},
    };
    for (const auto& [reason, plain] : cases)
        EXPECT_EQ(plain_network_reason(reason, url), plain) << reason;
}

}  // namespace
}  // namespace korvane
