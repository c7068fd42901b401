#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

Events take_events(DownloadEventReceiver& rx) {
    Events out;
    while (auto event = rx.try_recv()) {
        if (auto* log = std::get_if<DownloadEvent::Log>(&event->kind))
            out.logs.push_back(log->text);
        if (auto* p = std::get_if<DownloadEvent::Progress>(&event->kind))
            out.progress.push_back(p->fraction);
    }
    return out;
}

// The Log lines that a stream of bytes gives, fed in pieces of chunk bytes.
std::vector<std::string> log_lines(std::string_view bytes, std::size_t chunk) {
    auto [tx, rx] = make_channel<DownloadEvent>();
    auto state = make_output_reader_state(std::move(tx));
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
    auto [tx, rx] = make_channel<DownloadEvent>();
    auto state = make_output_reader_state(std::move(tx), [t = TimePoint{}]() mutable {
        return t += 1s;  // each line a second after the one before
    });
    handle_output_line("[download]  37.2% of   10.00MiB at    2.10MiB/s ETA 00:15\r", state);
    std::optional<DownloadEvent::Progress> progress;
    while (auto event = rx.try_recv())
        if (auto* p = std::get_if<DownloadEvent::Progress>(&event->kind)) progress = *p;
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

TEST(OutputLines, ProgressAtMostOncePer100MsPerStream) {
    FakeClock clock;
    auto [tx, rx] = make_channel<DownloadEvent>();
    auto out = make_output_reader_state(tx, clock.function());  // both start at 0
    auto err = make_output_reader_state(tx, clock.function());

    clock.now += 99ms;
    handle_output_line("[download]  1.0%", out);  // too soon after the reader started
    clock.now += 1ms;
    handle_output_line("[download]  2.0%", out);  // 100 ms: sent
    clock.now += 30ms;
    handle_output_line("[download]  3.0%", out);  // 30 ms later: dropped, still logged
    handle_output_line("[download]  4.0%", err);  // the other stream's own clock: sent
    clock.now += 70ms;
    handle_output_line("[download]  5.0%", out);  // 100 ms after out's last: sent
    handle_output_line("[download]  6.0%", err);  // 70 ms after err's last: dropped
    handle_output_line("no percentage", out);

    const Events events = take_events(rx);
    EXPECT_EQ(events.logs.size(), 7u);
    EXPECT_EQ(events.progress, (std::vector<float>{0.02f, 0.04f, 0.05f}));
}

TEST(OutputLines, FailedSendsAreIgnored) {
    auto [tx, rx] = make_channel<DownloadEvent>();
    { auto gone = std::move(rx); }
    FakeClock clock;
    auto state = make_output_reader_state(std::move(tx), clock.function());
    clock.now += 1s;
    handle_output_line("[download] 50%", state);
    EXPECT_EQ(state.last_progress, clock.now);  // the clock moves on even though nobody listens
}

}  // namespace
}  // namespace korvane
