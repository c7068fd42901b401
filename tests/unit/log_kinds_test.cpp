#include "app/log_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using K = LineKind;

// Entries appended through append_bounded, and the kinds that follow them, checked against
// the text: each line's kind is the one its entry was added with.
struct Log {
    std::string text;
    LogTally tally;
    std::vector<LineKind> kinds;
    LogBounds bounds;

    void add(std::string_view entry, LineKind kind) {
        const bool was_empty = text.empty();
        const LogTally before = tally;
        append_bounded(text, tally, entry, Language::English, bounds);
        follow_log(kinds, entry, kind, was_empty, before, tally);
    }
};

TEST(LogKinds, FollowTheLinesAsTheyComeAndGo) {
    Log log;
    log.bounds.max_lines = 8;  // past 8, down to 5 lines and the note
    log.add("plain", K::Plain);
    log.add("WARNING: w", K::Warning);
    log.add("two\nlines", K::Error);
    EXPECT_EQ(log.kinds, (std::vector<K>{K::Plain, K::Warning, K::Error, K::Error}));

    for (int i = 0; i < 5; ++i)
        log.add("line " + std::to_string(i), i % 2 ? K::Error : K::Plain);
    // 9 lines: the oldest went, and a plain note counts them.
    ASSERT_GT(log.tally.dropped, 0u);
    EXPECT_EQ(log.kinds.size(), log.tally.lines);
    EXPECT_EQ(log.kinds.front(), K::Plain);
    EXPECT_EQ(log.kinds.back(), K::Plain) << "line 4";
    EXPECT_EQ(log.kinds[log.kinds.size() - 2], K::Error) << "line 3";

    log.add("ERROR: again", K::Error);  // past the bounds again: the note stays plain
    EXPECT_EQ(log.kinds.size(), log.tally.lines);
    EXPECT_EQ(log.kinds.front(), K::Plain);
    EXPECT_EQ(log.kinds.back(), K::Error);

    log.text.clear();  // a new download's log
    log.add("WARNING: new", K::Warning);
    EXPECT_EQ(log.kinds, std::vector<K>{K::Warning});
}

}  // namespace
}  // namespace korvane
