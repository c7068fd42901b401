#include "ui/frame_fingerprint.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace korvane {
namespace {

// The window drawn headless while a download would run: what changes on screen changes the
// fingerprint, and what does not leaves it.
struct FrameFingerprint : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    std::optional<App> app;
    MainWindow view;
    std::optional<JobEventSender> download;  // the test is the download's job

    void SetUp() override {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
        app->edit_settings().url = "https://videos.example/watch?v=1";
        app->queue_links();
        ASSERT_NE(jobs.newest(JobKind::Download), nullptr);
        download = jobs.newest(JobKind::Download)->events;
        for (int i = 0; i < 40; ++i)
            send({JobEvent::Log{"[download] line " + std::to_string(i)}});
        fingerprint();
        fingerprint();  // the log has scrolled to its end
    }
    void send(JobEvent event) {
        download->send(std::move(event));
        app->drain_job_events();
    }

    std::uint64_t fingerprint() {
        ui.frame([this] { draw_frame(view, *app); });
        return frame_fingerprint(*ImGui::GetDrawData());
    }
};

TEST_F(FrameFingerprint, FollowsWhatIsOnScreen) {
    const auto first = fingerprint();
    EXPECT_EQ(fingerprint(), first) << "the same state, the same frame";

    send({JobEvent::Progress{0.423f, {}, "1.00MiB/s"}});
    const auto at_42 = fingerprint();
    EXPECT_NE(at_42, first);
    send({JobEvent::Progress{0.423f, {}, "1.00MiB/s"}});  // the same figures again
    EXPECT_EQ(fingerprint(), at_42);
    send({JobEvent::Progress{0.424f, {}, "1.00MiB/s"}});
    const auto at_42_4 = fingerprint();
    EXPECT_NE(at_42_4, at_42);

    send({JobEvent::Log{"[download] a new line at the end"}});
    fingerprint();  // the log follows its end a frame later
    EXPECT_NE(fingerprint(), at_42_4);

    send({JobEvent::StageChanged{Stage::Downloading, StreamRole::Video}});
    const auto before_status = fingerprint();
    send({JobEvent::StageChanged{Stage::Downloading, StreamRole::Audio}});
    EXPECT_NE(fingerprint(), before_status);
}

}  // namespace
}  // namespace korvane
