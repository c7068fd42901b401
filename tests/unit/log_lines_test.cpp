#include "app/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// Pass the log that the index was last updated with; the index is asked for line numbers and the
// text comes from the log. The lines are copied, so they can be compared after the log changes.
std::vector<std::string> lines_of(const LogLineIndex& index, std::string_view log) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < index.line_count(); ++i)
        out.emplace_back(index.line(log, i));
    return out;
}

using Lines = std::vector<std::string>;

// There is one line more than there are line feeds: an empty log has one empty line, and "a\n" has
// a second, empty one. A carriage return stays part of its line.
TEST(LogLineIndex, SplitsAtLineFeeds) {
    struct Case {
        std::string log;
        Lines lines;
    };
    for (const Case& c :
         {Case{"", {""}}, Case{"a", {"a"}}, Case{"a\nbc", {"a", "bc"}}, Case{"a\n", {"a", ""}},
          Case{"\n\n", {"", "", ""}}, Case{"x\r\ny", {"x\r", "y"}}}) {
        LogLineIndex index;
        index.update(c.log);
        EXPECT_EQ(lines_of(index, c.log), c.lines) << c.log;
    }
}

TEST(LogLineIndex, FollowsAGrowingLogPieceByPiece) {
    std::string log;
    LogLineIndex index;
    Lines expected;
    for (int i = 0; i < 200; ++i) {
        if (!log.empty()) log += '\n';
        const std::string line = "line " + std::to_string(i) + std::string(i % 7, 'x');
        // Appended in two halves, the index updated in between, as frames may see it.
        log += line.substr(0, line.size() / 2);
        index.update(log);
        log += line.substr(line.size() / 2);
        index.update(log);
        expected.push_back(line);
    }
    EXPECT_EQ(lines_of(index, log), expected);
}

TEST(LogLineIndex, StartsOverWhenTheLogShrinksOrIsReplaced) {
    LogLineIndex index;
    std::string log = "first run\nsecond line\nthird line";
    index.update(log);
    ASSERT_EQ(index.line_count(), 3u);

    log = "new";  // shorter
    index.update(log);
    EXPECT_EQ(lines_of(index, log), Lines{"new"});

    // The indexed log was 3 bytes and this one is 40, so a check of the length alone would take it
    // for growth and keep the old first line.
    log = "replaced\nby a longer\nlog with more\nlines";  // longer, other bytes
    index.update(log);
    EXPECT_EQ(lines_of(index, log), (Lines{"replaced", "by a longer", "log with more", "lines"}));

    log.clear();
    index.update(log);
    EXPECT_EQ(lines_of(index, log), Lines{""});
}

TEST(LogLineIndex, SaysWhenItStartedOver) {
    LogLineIndex index;
    std::string log = "a\nb";
    EXPECT_FALSE(index.update(log).started_over) << "an empty index extended";
    log += "\nc";
    EXPECT_FALSE(index.update(log).started_over);
    EXPECT_FALSE(index.update(log).started_over) << "nothing new";
    log.assign(1, 'x');  // assigning "x" trips a false -Wrestrict in GCC 12's optimised builds
    EXPECT_TRUE(index.update(log).started_over);
}

Lines split_lines(std::string_view log) {
    Lines lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = log.find('\n', start);
        lines.emplace_back(log.substr(start, end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

TEST(LogBounds, DropsTheOldestLinesInBatchesAndSaysHowMany) {
    const LogBounds bounds{.max_lines = 8, .max_bytes = 1000};
    std::string log;
    LogTally tally;
    const auto add = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            std::string line = "l";  // appended, not "l" + ...: GCC 12's false -Wrestrict
            line += std::to_string(i);
            append_bounded(log, tally, line, Language::English, bounds);
        }
    };
    add(1, 8);
    EXPECT_EQ(split_lines(log).size(), 8u) << "at the bound, nothing goes";
    EXPECT_EQ(tally.dropped, 0u);
    add(9, 9);  // past it: down to three quarters, the note line included
    EXPECT_EQ(log, "[4 earlier lines were dropped]\nl5\nl6\nl7\nl8\nl9");
    EXPECT_EQ(tally.lines, 6u);
    EXPECT_EQ(tally.dropped, 4u);
    add(10, 12);  // the note is replaced, not counted as a line that went
    EXPECT_EQ(log, "[7 earlier lines were dropped]\nl8\nl9\nl10\nl11\nl12");
    EXPECT_EQ(tally.lines, 6u);

    // An entry of several lines counts each; Japanese notes in a Japanese window.
    append_bounded(log, tally, "a\nb\nc", Language::Japanese, bounds);
    EXPECT_EQ(split_lines(log).front(), "[それより前の 10 行は削除されました]");
    EXPECT_EQ(tally.lines, split_lines(log).size());

    // A log cleared by whoever starts a new one starts a new tally.
    log.clear();
    add(1, 2);
    EXPECT_EQ(log, "l1\nl2");
    EXPECT_EQ(tally.lines, 2u);
    EXPECT_EQ(tally.dropped, 0u);
}

TEST(LogBounds, KeepsTheBytesBoundAndTheLastLineWhole) {
    const LogBounds bounds{.max_lines = 1000, .max_bytes = 100};
    struct Case {
        std::vector<std::string> entries;
        Lines after;
    };
    const std::string ten = "0123456789";
    const std::string ninety(90, 'x');
    const Case cases[] = {
        // 9 lines of 10 bytes and their line feeds: 99 bytes, within the bound.
        {std::vector<std::string>(9, ten), Lines(9, ten)},
        // The tenth passes it: what stays after the note is at most 75 bytes.
        {std::vector<std::string>(10, ten),
         [&] {
             Lines l{"[4 earlier lines were dropped]"};
             l.insert(l.end(), 6, ten);
             return l;
         }()},
        // A line longer than three quarters of the bound stays whole, as the only one.
        {{"short", ninety, ninety}, {"[2 earlier lines were dropped]", ninety}},
    };
    for (const Case& c : cases) {
        std::string log;
        LogTally tally;
        for (const std::string& entry : c.entries)
            append_bounded(log, tally, entry, Language::English, bounds);
        EXPECT_EQ(split_lines(log), c.after);
        EXPECT_EQ(tally.lines, c.after.size());
    }

    // One entry over the byte bound keeps its beginning, cut between characters, and says so.
    std::string log;
    LogTally tally;
    const std::string japanese = "動画";  // 6 bytes a pair
    std::string entry;
    for (int i = 0; i < 30; ++i)
        entry += japanese;
    append_bounded(log, tally, entry, Language::English, bounds);
    EXPECT_LE(log.size(), bounds.max_bytes);
    EXPECT_TRUE(log.ends_with(" [this line had 180 bytes; the rest was not kept]")) << log;
    const std::string kept = log.substr(0, log.find(" [this line"));
    EXPECT_TRUE(entry.starts_with(kept));
    EXPECT_EQ(kept.size() % 3, 0u) << "whole characters";
    EXPECT_EQ(tally.lines, 1u);
}

// The index follows lines dropped from the front without scanning the log again, however
// many frames it missed, and says which of its old lines went.
TEST(LogLineIndex, FollowsLinesDroppedFromTheFront) {
    const LogBounds bounds{.max_lines = 20, .max_bytes = 1 << 20};
    // Lines appended between two updates; at 16, some updates find every line they knew gone.
    for (const int every : {1, 3, 7, 16}) {
        SCOPED_TRACE(every);
        std::string log;
        LogTally tally;
        LogLineIndex index;
        std::size_t first_kept = 0;  // the number of the line that shows first after the note
        std::size_t dropped_before = 0;
        for (int i = 0; i < 200; ++i) {
            append_bounded(log, tally, "line " + std::to_string(i) + std::string(i % 5, '+'),
                           Language::English, bounds);
            if (i % every != every - 1) continue;
            const std::size_t old_count = index.line_count();
            const std::size_t old_content = old_count - (dropped_before > 0 ? 1 : 0);
            const bool all_went = tally.dropped - dropped_before >= old_content;
            dropped_before = tally.dropped;
            const LogIndexChange change = index.update(log, tally.dropped);
            EXPECT_EQ(change.started_over, all_went) << i;
            ASSERT_EQ(lines_of(index, log), split_lines(log)) << i;
            if (change.lines_gone > 0) {
                EXPECT_LE(change.lines_gone, old_count);
                // The old line lines_gone is now line 1.
                const std::string now_first(index.line(log, 1));
                EXPECT_TRUE(now_first.starts_with("line ")) << now_first;
                EXPECT_GT(std::stoul(now_first.substr(5)), first_kept);
                first_kept = std::stoul(now_first.substr(5));
            }
            const std::string longest(index.line(log, index.longest_line()));
            for (const std::string& line : split_lines(log))
                EXPECT_LE(line.size(), longest.size());
        }
        EXPECT_GT(tally.dropped, 100u);
    }
}

TEST(LogLineIndex, StartsOverForANewLogEvenAfterDrops) {
    const LogBounds bounds{.max_lines = 4, .max_bytes = 1 << 20};
    std::string log;
    LogTally tally;
    LogLineIndex index;
    for (int i = 0; i < 10; ++i)
        append_bounded(log, tally, "old " + std::to_string(i), Language::English, bounds);
    index.update(log, tally.dropped);
    log.clear();  // a new download
    for (int i = 0; i < 3; ++i)
        append_bounded(log, tally, "new " + std::to_string(i), Language::English, bounds);
    EXPECT_TRUE(index.update(log, tally.dropped).started_over);
    EXPECT_EQ(lines_of(index, log), (Lines{"new 0", "new 1", "new 2"}));

    // A new log that has already dropped lines of its own by the time the index sees it.
    for (int i = 0; i < 10; ++i)
        append_bounded(log, tally, "old " + std::to_string(i), Language::English, bounds);
    index.update(log, tally.dropped);
    log.clear();
    for (int i = 0; i < 30; ++i)
        append_bounded(log, tally, "newer " + std::to_string(i), Language::English, bounds);
    const LogIndexChange change = index.update(log, tally.dropped);
    EXPECT_TRUE(change.started_over);
    EXPECT_EQ(lines_of(index, log), split_lines(log));
}

TEST(LogLineIndex, KnowsItsLongestLine) {
    struct Case {
        std::vector<std::string> pieces;  // appended one after the other, updated in between
        std::size_t longest;
    };
    for (const Case& c : {Case{{""}, 0}, Case{{"ab\nabc\nab"}, 1}, Case{{"abc\nabc"}, 0},
                          Case{{"a\nbc", "defg"}, 1},  // the last line grew
                          Case{{"abcd\n", "\n", "abcde"}, 2}}) {
        LogLineIndex index;
        std::string log;
        for (const std::string& piece : c.pieces) {
            log += piece;
            index.update(log);
        }
        EXPECT_EQ(index.longest_line(), c.longest) << log;
    }
}

TEST(LogSelection, TextBetweenTwoPositionsEitherWayRound) {
    const std::string log = "first\nsecond line\n\nlast";
    LogLineIndex index;
    index.update(log);
    struct Case {
        LogPosition anchor, cursor;
        std::string text;
    };
    for (const Case& c : {
             Case{{0, 0}, {0, 5}, "first"},
             Case{{0, 5}, {0, 0}, "first"},
             Case{{0, 2}, {1, 3}, "rst\nsec"},
             Case{{1, 3}, {0, 2}, "rst\nsec"},
             Case{{1, 7}, {3, 2}, "line\n\nla"},
             Case{{0, 99}, {1, 0}, "\n"},  // past the end of a line is its end
             Case{{2, 0}, {2, 0}, ""},
             Case{{3, 4}, {9, 9}, ""},  // past the last line is the end of the log
             Case{{0, 0}, {3, 4}, log},
         }) {
        const LogSelection selection{c.anchor, c.cursor};
        EXPECT_EQ(selected_text(log, index, selection), c.text)
            << c.anchor.line << ":" << c.anchor.column << " " << c.cursor.line << ":"
            << c.cursor.column;
    }
    EXPECT_EQ(selected_text(log, index, select_all(log, index)), log);
    // An index that was never updated must also be accepted here.
    EXPECT_TRUE(select_all("", LogLineIndex{}).empty());
}

// The anchor lies after the cursor, so the ends have to be put in order first; both end lines, 2
// and 4, are covered.
TEST(LogSelection, CoversTheLinesBetweenItsEnds) {
    const LogSelection selection{{4, 2}, {2, 0}};
    for (std::size_t line : {0u, 1u, 5u})
        EXPECT_FALSE(selection.covers_line(line)) << line;
    for (std::size_t line : {2u, 3u, 4u})
        EXPECT_TRUE(selection.covers_line(line)) << line;
    EXPECT_FALSE((LogSelection{{3, 1}, {3, 1}}.covers_line(3))) << "an empty selection";
}

// A word is a run of non-blanks or a run of blanks, whichever the column falls in: column 2 of "a
// b" gives 1 to 4.
TEST(LogSelection, WordAtAColumn) {
    struct Case {
        std::string line;
        std::size_t column;
        std::size_t begin, end;
    };
    // Columns count bytes. "ERROR: " takes 7 and the two characters after it 3 each, so that word
    // spans 7 to 13, and a hit on the second one at byte 10 must still find the start at 7.
    const std::string japanese = "ERROR: \xE5\x8B\x95\xE7\x94\xBB x";  // "ERROR: 動画 x"
    for (const Case& c : {
             Case{"[download] 42.0% of 10MiB", 0, 0, 10},
             Case{"[download] 42.0% of 10MiB", 12, 11, 16},
             Case{"[download] 42.0% of 10MiB", 10, 10, 11},  // the space between
             Case{"[download] 42.0% of 10MiB", 25, 20, 25},  // at the end: the last word
             Case{"a   b", 2, 1, 4},
             Case{"", 0, 0, 0},
             Case{japanese, 7, 7, 13},
             Case{japanese, 10, 7, 13},
             Case{japanese, 14, 14, 15},
         }) {
        // The line number 7 is only passed through and must turn up in both ends of the selection.
        const LogSelection word = word_at(c.line, 7, c.column);
        EXPECT_EQ(word.begin(), (LogPosition{7, c.begin})) << c.line << " @" << c.column;
        EXPECT_EQ(word.end(), (LogPosition{7, c.end})) << c.line << " @" << c.column;
    }
}

}  // namespace
}  // namespace korvane
