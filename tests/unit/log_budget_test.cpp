// All logs together within one bound: ended items keep their logs' tails, the oldest ended give
// up theirs first, and a running log drops its oldest lines only when nothing else is left.
#include "app/log_budget.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// An item whose log holds lines of line_bytes up to about bytes, the last one named.
QueueItem item_with_log(ItemId id, std::size_t bytes, std::string_view last,
                        std::size_t line_bytes = 1000) {
    QueueItem item;
    item.id = id;
    item.started = id;
    item.url = "https://a/" + std::to_string(id);
    item.settings = std::make_shared<const Settings>();
    const std::string line(line_bytes, 'x');
    for (std::size_t held = 0; held < bytes; held += line.size() + 1)
        item.activity.log.append(line, LineKind::Plain, Language::English);
    item.activity.log.append(last, LineKind::Error, Language::English);
    return item;
}

std::size_t held(const std::vector<QueueItem>& queue) {
    std::size_t bytes = 0;
    for (const QueueItem& item : queue)
        bytes += item.activity.log.text.capacity();
    return bytes;
}

// An ended item keeps its newest lines within kEndedLogBytes, its last (the error) among them,
// with the kinds of the lines that stayed; the memory of the rest is released.
TEST(LogBudget, AnEndedLogKeepsItsTail) {
    EndedLogs ended;
    QueueItem item = item_with_log(1, 5 << 20, "ERROR: the end");
    item.state = ItemState::Failed;
    log_ended(item, ended, Language::English);
    EXPECT_LE(item.activity.log.text.capacity(), kEndedLogBytes);
    EXPECT_TRUE(item.activity.log.text.ends_with("\nERROR: the end"));
    EXPECT_TRUE(item.activity.log.text.starts_with("[")) << "the note of the lines that went";
    EXPECT_EQ(item.activity.log.kinds.size(), item.activity.log.tally.lines);
    EXPECT_EQ(item.activity.log.kinds.back(), LineKind::Error);
    EXPECT_EQ(item.activity.log.kinds.front(), LineKind::Plain);
    EXPECT_EQ(ended.bytes, item.activity.log.text.capacity());
}

// Past the bound, which logs give up what: a table of queues and the logs left whole.
TEST(LogBudget, TheOldestEndedGoFirstThenTheLargestRunning) {
    constexpr std::size_t kMiB = 1 << 20;
    struct Case {
        const char* what;
        std::size_t ended;          // ended items of 1 MiB each, oldest first
        std::size_t running_bytes;  // of each of two running items
        std::size_t bound;
        std::size_t kept_at_least, kept_at_most;  // the newest ended ones that keep their logs
    };
    const Case cases[] = {
        {"within the bound: nothing goes", 4, kMiB, 8 * kMiB, 4, 4},
        {"the oldest ended are emptied", 10, kMiB, 8 * kMiB, 2, 6},
        {"every ended one, then the running drop lines", 3, 6 * kMiB, 8 * kMiB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QueueItem> queue;
        EndedLogs ended;
        for (std::size_t i = 0; i < c.ended; ++i) {
            queue.push_back(item_with_log(i + 1, kMiB - 64 * 1024, "done " + std::to_string(i)));
            queue.back().state = ItemState::Done;
            log_ended(queue.back(), ended, Language::English);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            queue.push_back(item_with_log(100 + i, c.running_bytes, "running"));
            queue.back().state = ItemState::Running;
        }
        std::vector<QueueItem*> running = {&queue[c.ended], &queue[c.ended + 1]};
        keep_logs_within(queue, ended, running, 1000, Language::English, c.bound);
        EXPECT_LE(held(queue) + 1000, c.bound) << "within the bound";
        std::size_t kept = 0;
        for (std::size_t i = 0; i < c.ended; ++i) {
            const bool whole = queue[i].activity.log.text.ends_with("done " + std::to_string(i)) &&
                               queue[i].activity.log.tally.lines > 1;
            if (whole) ++kept;
            if (!whole) {
                EXPECT_LT(queue[i].activity.log.text.size(), 100u);
                EXPECT_EQ(kept, 0u) << "the oldest go first";
            }
        }
        EXPECT_GE(kept, c.kept_at_least);
        EXPECT_LE(kept, c.kept_at_most);
        for (QueueItem* item : running)
            EXPECT_TRUE(item->activity.log.text.ends_with("\nrunning"))
                << "a running log keeps its newest";
    }
}

// Twenty items of 3 MiB of output each, run through the App: what stays of their logs together
// is their tails, not their whole output.
TEST(LogBudget, AQueueRunThroughKeepsTails) {
    test::TempDir dir;
    AppServices services;
    services.tools.directory = dir.path();
    std::vector<JobEventSender> jobs;
    services.start_job = [&jobs](const JobOrder&,
                                 JobBody) -> std::expected<JobHandle, std::string> {
        auto [tx, rx] = make_channel<JobEvent>();
        jobs.push_back(std::move(tx));
        return JobHandle{JobKind::Download, std::move(rx), {}};
    };
    App app(std::move(services));
    app.edit_settings().downloads_at_once = 4;
    for (int i = 0; i < 20; ++i)
        app.edit_settings().url += "https://a/" + std::to_string(i) + " ";
    app.queue_links();
    const std::string line(3000, 'y');
    while (!jobs.empty()) {
        std::vector<JobEventSender> now = std::move(jobs);
        jobs.clear();
        for (JobEventSender& job : now) {
            for (int i = 0; i < 1000; ++i)
                job.send({JobEvent::Log{line}});
            job.send({JobEvent::Finished{}});
        }
        while (app.drain_job_events()) {
        }
    }
    ASSERT_EQ(app.queue().size(), 20u);
    EXPECT_LE(held(app.queue()), 20 * kEndedLogBytes);
    for (const QueueItem& item : app.queue())
        EXPECT_TRUE(item.activity.log.text.ends_with(line)) << item.url;
}

}  // namespace
}  // namespace korvane
