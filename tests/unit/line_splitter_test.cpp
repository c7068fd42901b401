#include "yt_dlp/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

// The lines a splitter with bound max gives for bytes fed in pieces of chunk bytes.
Lines split(std::string_view bytes, std::size_t chunk, std::size_t max) {
    LineSplitter splitter(max);
    Lines lines;
    const auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        splitter.feed(bytes.substr(i, chunk), on_line);
    splitter.finish(on_line);
    return lines;
}

// A line over the bound keeps its beginning, cut between characters so that it and its note
// fit in the bound, with the count of the bytes dropped; lines up to the bound, and the lines
// after a cut one, are whole.
TEST(LineSplitter, ALineOverTheBoundKeepsItsStartAndCountsTheRest) {
    constexpr std::size_t kMax = 200;  // a cut line keeps 136 bytes, and 64 for its note
    const std::string a136(136, 'a');
    const std::string jp = "\xE6\x97\xA5";  // three bytes
    struct Case {
        std::string name;
        std::string bytes;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"exactly the bound", std::string(kMax, 'x') + "\nnext", {std::string(kMax, 'x'), "next"}},
        {"one byte over",
         std::string(kMax + 1, 'x') + "\nnext",
         {std::string(136, 'x') + " \u2026 (65 more bytes)", "next"}},
        {"a long line without a break at the end",
         a136 + std::string(1'234'567, 'b'),
         {a136 + " \u2026 (1,234,567 more bytes)"}},
        {"ended by CR, then a short line",
         a136 + std::string(999, 'b') + "\rshort\n",
         {a136 + " \u2026 (999 more bytes)", "short"}},
        // The cut falls inside a three-byte character: it goes whole.
        {"a character across the cut",
         std::string(135, 'a') + jp + std::string(100, 'c'),
         {std::string(135, 'a') + " \u2026 (103 more bytes)"}},
        {"a character ending at the cut",
         std::string(133, 'a') + jp + std::string(100, 'c'),
         {std::string(133, 'a') + jp + " \u2026 (100 more bytes)"}},
        {"stray bytes are counted as bytes",
         a136 + std::string(10'000, '\xE9'),
         {a136 + " \u2026 (10,000 more bytes)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, in pieces smaller than the bound, byte by byte, and in pieces that straddle it.
        for (std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{7}, kMax + 3}) {
            const Lines lines = split(c.bytes, chunk, kMax);
            EXPECT_EQ(lines, c.lines) << "chunk " << chunk;
            for (const auto& line : lines)
                EXPECT_LE(line.size(), kMax);
        }
    }
}

TEST(LineSplitter, TheDefaultBoundIsWhatTheLogShowsOfALine) {
    const std::string line(kMaxLineBytes, 'x');
    EXPECT_EQ(split(line + "\n", 1 << 16, kMaxLineBytes), Lines{line});
    const Lines cut = split(line + "yz\n", 1 << 16, kMaxLineBytes);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].size(), kMaxLineBytes);
    EXPECT_TRUE(cut[0].ends_with(" more bytes)"));
}

}  // namespace
}  // namespace korvane
