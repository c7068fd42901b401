/*
 * Checks the index that splits a growing log into lines and the selections made on top of it. The
 * index is brought up to date with the whole log, and line() is then given that same log again, so
 * the two must stay in step. An update extends what is already indexed when the log has only
 * grown, and starts over otherwise. Selections are pairs of line and column positions that are
 * turned back into text through the index.
 */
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

// The result of update() is true only when lines indexed earlier were thrown away. A first fill,
// an extension and an unchanged log all return false.
TEST(LogLineIndex, SaysWhenItStartedOver) {
    LogLineIndex index;
    std::string log = "a\nb";
    EXPECT_FALSE(index.update(log)) << "an empty index extended";
    log += "\nc";
    EXPECT_FALSE(index.update(log));
    EXPECT_FALSE(index.update(log)) << "nothing new";
    log.assign(1, 'x');  // assigning "x" trips a false -Wrestrict in GCC 12's optimised builds
    EXPECT_TRUE(index.update(log));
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
