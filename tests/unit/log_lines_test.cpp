#include "app/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

std::vector<std::string> lines_of(const LogLineIndex& index, std::string_view log) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < index.line_count(); ++i)
        out.emplace_back(index.line(log, i));
    return out;
}

using Lines = std::vector<std::string>;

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

    log = "replaced\nby a longer\nlog with more\nlines";  // longer, other bytes
    index.update(log);
    EXPECT_EQ(lines_of(index, log), (Lines{"replaced", "by a longer", "log with more", "lines"}));

    log.clear();
    index.update(log);
    EXPECT_EQ(lines_of(index, log), Lines{""});
}

}  // namespace
}  // namespace korvane
