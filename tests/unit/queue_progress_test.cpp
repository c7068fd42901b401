/*
 * Checks how a queue's items become one taskbar state with a figure in thousandths, and when a
 * changed figure is due to be shown. The first test builds queues through item() and compares what
 * queue_progress makes of them. The second hands taskbar_update_due two values and a time span
 * directly, so it needs no clock or waiting.
 */
#include "app/queue_progress.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The default empty list makes the item's own progress its whole share, so 0.25 gives 250.
QueueItem item(ItemState state, float progress, std::optional<Stage> stage = Stage::Downloading,
               ListProgress list = {}) {
    QueueItem made;
    made.state = state;
    made.activity.progress = progress;
    made.report.stage = stage;
    made.report.list = list;
    return made;
}

TEST(QueueProgress, OverTheRunningItems) {
    struct Case {
        const char* name;
        std::vector<QueueItem> queue;
        TaskbarProgress expected;
    };
    // The figure is the mean over running items: 0.2 and 0.6 give 400. The list past its count
    // would reach (8 + 1) / 4, so it is held at 1000. Merging alone is Indeterminate, but
    // Converting at 1 beside 0.5 gives 750.
    const Case cases[] = {
        {"empty", {}, {}},
        {"nothing runs",
         {item(ItemState::Waiting, 0), item(ItemState::Done, 1), item(ItemState::Failed, 0.3f)},
         {}},
        {"one",
         {item(ItemState::Running, 0.25f), item(ItemState::Waiting, 0)},
         {TaskbarState::Normal, 250}},
        // Each running item counts alike; ended and waiting ones not at all.
        {"two",
         {item(ItemState::Running, 0.2f), item(ItemState::Done, 1), item(ItemState::Running, 0.6f)},
         {TaskbarState::Normal, 400}},
        {"just started",
         {item(ItemState::Running, 0, Stage::ReadingPage)},
         {TaskbarState::Normal, 0}},
        // Item 3 of 4 half done: two done and a half of four.
        {"list",
         {item(ItemState::Running, 0.5f, Stage::Downloading, {3, 4, 2, 0})},
         {TaskbarState::Normal, 625}},
        {"list past its count",
         {item(ItemState::Running, 1, Stage::Downloading, {9, 4, 8, 0})},
         {TaskbarState::Normal, 1000}},
        {"FFmpeg at work",
         {item(ItemState::Running, 1, Stage::Merging)},
         {TaskbarState::Indeterminate, 0}},
        // One with figures beside one without: the figure, the other counted as it stands.
        {"FFmpeg beside a download",
         {item(ItemState::Running, 1, Stage::Converting), item(ItemState::Running, 0.5f)},
         {TaskbarState::Normal, 750}},
    };
    for (const Case& c : cases) {
        const TaskbarProgress got = queue_progress(c.queue);
        EXPECT_EQ(got.state, c.expected.state) << c.name;
        EXPECT_EQ(got.permille, c.expected.permille) << c.name;
    }
}

TEST(QueueProgress, ToldAFewTimesASecond) {
    const TaskbarProgress none{};
    const TaskbarProgress a{TaskbarState::Normal, 100};
    const TaskbarProgress b{TaskbarState::Normal, 200};
    const TaskbarProgress moving{TaskbarState::Indeterminate, 0};
    // An unchanged value is not due however long it has stood, while a change of state is due even
    // at 0ms.
    EXPECT_FALSE(taskbar_update_due(a, a, 10s)) << "the same again";
    EXPECT_TRUE(taskbar_update_due(none, a, 0ms)) << "a start at once";
    EXPECT_TRUE(taskbar_update_due(a, none, 0ms)) << "an end at once";
    EXPECT_TRUE(taskbar_update_due(a, moving, 0ms));
    // Within one state a new figure waits for the interval, whose end is inclusive: 1ms short is
    // too early.
    EXPECT_FALSE(taskbar_update_due(a, b, kTaskbarInterval - 1ms));
    EXPECT_TRUE(taskbar_update_due(a, b, kTaskbarInterval));
}

}  // namespace
}  // namespace korvane
