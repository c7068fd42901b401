/*
 * Covers the way from yt-dlp's raw output to what the program shows. For log lines, bytes go
 * through a LineSplitter, each line goes to handle_output_line, and the events it sends are
 * drained from the channel and compared. The percentage and error parsers are called directly with
 * single lines. yt_dlp_error_reason shortens an ERROR line to a reason, and is_format_unavailable
 * and network_failure are then tested with text in that shortened form, so a change to the
 * shortening can affect both.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "yt_dlp/error_line.h"
#include "yt_dlp/output_reader.h"
#include "yt_dlp/progress.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// What a channel held, sorted by kind; order is kept within each list but not between them.
struct Events {
    std::vector<std::string> logs;
    std::vector<float> progress;
};

// Empties the channel until try_recv has nothing more to give. Call it after the sending is done,
// or later events are missed. Kinds other than Log and Progress are dropped.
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
    // Everything runs on one thread: all lines are handled first, and their events wait in the
    // channel until take_events reads them.
    auto [tx, rx] = make_channel<JobEvent>();
    auto state = make_output_reader_state(tx, "mark", ".");
    LineSplitter splitter;
    const auto on_line = [&](std::string_view line) {
        handle_output_line(line, OutputStream::Stdout, state);
    };
    // chunk must be at least 1, or the loop would not advance. The last piece may be shorter, as
    // substr stops at the end of the bytes.
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        splitter.feed(bytes.substr(i, chunk), on_line);
    // Hands over what is left after the last break; without it "end without break" would give no
    // line at all.
    splitter.finish(on_line);
    return take_events(rx).logs;
}

using Lines = std::vector<std::string>;

TEST(OutputLines, SplittingTrimmingAndDecoding) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // Blank lines are not logged, so these cases cannot tell whether CR LF counts as one break or
    // as two with an empty line between. Decoding comes before the trim: a lone 0xA0 first becomes
    // U+00A0 and is then removed as white space.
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
    // The largest size feeds everything at once. A size of 1 parts CR from LF and cuts \xC3\xA9 in
    // the middle, and the lines must still be the same. The max keeps an empty text from giving a
    // step of 0.
    for (const auto& c : cases) {
        // Whole, byte by byte and in threes: a sequence cut between reads must stay whole.
        for (std::size_t chunk :
             {std::max<std::size_t>(c.bytes.size(), 1), std::size_t{1}, std::size_t{3}})
            EXPECT_EQ(log_lines(c.bytes, chunk), c.lines)
                << "chunk " << chunk << ": " << testing::PrintToString(c.bytes);
    }
}

TEST(OutputLines, LongLineAcrossManyReads) {
    // The first three pieces hold no break, so the splitter has to gather them until the line feed
    // after the remaining 17 characters. The final "z" has no break and comes from finish.
    const std::string line(3 * kOutputReadSize + 17, 'y');
    EXPECT_EQ(log_lines(line + "\nz", kOutputReadSize), (Lines{line, "z"}));
}

TEST(ProgressPercent, Lines) {
    struct Case {
        std::string line;
        std::optional<float> percent;
    };
    // The text after the first bracketed tag is searched first, then the whole line. A token
    // counts if it is a number followed by "%" and lies from 0 to 100, both ends included; one
    // that fails is passed over and the next is tried. So "[x] 150% 50%" gives 50, while
    // "100.0001%" gives nothing, as a float can still tell it from 100.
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
        // Ends the test on a mismatch, before *c.percent could be read while empty.
        ASSERT_EQ(got.has_value(), c.percent.has_value()) << c.line;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.percent) << c.line;
            // "-0%" may come back as negative zero, which compares equal to 0, so the sign alone
            // is not a failure; only a value truly below zero is.
            EXPECT_FALSE(std::signbit(*got) && *got != 0.0f) << c.line;
        }
    }
}

// yt-dlp's ERROR lines as it writes them, and the reason the status shows.
TEST(FailureReason, ErrorLinesLoseTheirAdvice) {
    // Three things are taken off: the "None: " that stands in for a missing id, the "(caused by
    // ...)" detail, and the advice at the end along with the punctuation before it. Sentences
    // before the advice stay, as "Sign in to confirm your age." does. Where nothing is cut, the
    // final full stop stays too, as in the private video's line. "None of the formats" keeps its
    // "None", which has no colon after it.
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

    // The line must begin with exactly "ERROR: ", with the capitals and the space, so a video
    // title that contains the word is not taken for a failure.
    for (const char* other : {"", "ERROR:", "WARNING: something", " ERROR: indented",
                              "[download] ERROR: in a title", "error: lower case"})
        EXPECT_EQ(yt_dlp_error_reason(other), std::nullopt) << other;
    // The prefix alone is still an error line: its reason is empty, not absent.
    EXPECT_EQ(yt_dlp_error_reason("ERROR: "), "");
}

TEST(FailureReason, FormatUnavailable) {
    // The same text that the previous test expects as a shortened reason, so the two must change
    // together.
    EXPECT_TRUE(is_format_unavailable("[generic] clip: Requested format is not available"));
    EXPECT_FALSE(is_format_unavailable("[generic] Unable to download webpage: HTTP Error 404"));
    EXPECT_FALSE(is_format_unavailable(""));
}

// yt-dlp's reasons for common network failures, from urllib (Linux and Windows errno texts)
// and requests, in the words the program's own fetches use.
TEST(ErrorLines, NetworkFailuresInPlainWords) {
    const std::string url = "https://media.example.org/watch?v=1";
    const std::string host = "Could not reach media.example.org: ";
    // Differing system texts for one cause lead to the same words: Errno 111 and WinError 10061
    // both mean a refused connection. An HTTP 404 gives nullopt, because the server was reached
    // and did answer. Only the host is named, without the address's path or query.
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
    // Wrapping the text in an optional lets one comparison cover both outcomes, a missing failure
    // and the wrong words. The language is fixed to English so that the user's own setting cannot
    // change the result.
    for (const auto& [reason, plain] : cases) {
        const auto failure = network_failure(reason, url);
        EXPECT_EQ(failure ? std::optional(failure_text(Language::English, *failure)) : std::nullopt,
                  plain)
            << reason;
    }
}

}  // namespace
}  // namespace korvane
