// Skip what was downloaded before, as the App keeps it: the option travels with each item's
// settings; Download again from the history fetches the link again, whatever the archive holds.
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(DownloadArchive, DownloadAgainFetchesWhatTheArchiveHolds) {
    test::TempDir dir;
    std::vector<JobEventSender> running;
    AppServices services;
    services.tools.directory = dir.path();
    services.start_job = [&running](const JobOrder&,
                                    JobBody) -> std::expected<JobHandle, std::string> {
        auto [tx, rx] = make_channel<JobEvent>();
        running.push_back(std::move(tx));
        return JobHandle{JobKind::Download, std::move(rx), {}};
    };
    App app(services);
    app.edit_settings().output_directory = (dir / "out").string();
    app.edit_settings().options.skip_recorded = true;
    app.edit_settings().url = "https://v.example/1";
    app.queue_links();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(app.queue().back().settings->options.skip_recorded);
    running[0].send({JobEvent::Finished{Cancellable<>{}}});
    app.drain_job_events();
    ASSERT_EQ(app.history().history.size(), 1u);
    const HistoryEntry& entry = app.history().history.entries().back();
    EXPECT_TRUE(entry.settings->options.skip_recorded);

    app.download_again(entry.id);
    EXPECT_EQ(app.queue().back().url, "https://v.example/1");
    EXPECT_FALSE(app.queue().back().settings->options.skip_recorded);
    EXPECT_TRUE(entry.settings->options.skip_recorded) << "the entry keeps its own";
    app.queue_store().wait();
}

}  // namespace
}  // namespace korvane
