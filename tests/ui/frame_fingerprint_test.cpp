#include "ui/frame_fingerprint.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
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
    std::optional<App> app;
    MainWindow view;

    void SetUp() override {
        AppServices services;
        services.tools.directory = dir.path();
        app.emplace(std::move(services));
        app->settings.output_directory = dir.path().string();
        app->settings.url = "https://videos.example/watch?v=1";
        for (int i = 0; i < 40; ++i)
            app->append_log("[download] line " + std::to_string(i));
        fingerprint();
        fingerprint();  // the log has scrolled to its end
    }

    std::uint64_t fingerprint() {
        ui.frame([this] { draw_frame(view, *app); });
        return frame_fingerprint(*ImGui::GetDrawData());
    }
};

TEST_F(FrameFingerprint, FollowsWhatIsOnScreen) {
    const auto first = fingerprint();
    EXPECT_EQ(fingerprint(), first) << "the same state, the same frame";

    app->progress = 0.423f;
    app->progress_speed = "1.00MiB/s";
    const auto at_42 = fingerprint();
    EXPECT_NE(at_42, first);
    app->progress_speed = "1.00MiB/s";  // the same figures again
    EXPECT_EQ(fingerprint(), at_42);
    app->progress = 0.424f;
    const auto at_42_4 = fingerprint();
    EXPECT_NE(at_42_4, at_42);

    app->append_log("[download] a new line at the end");
    fingerprint();  // the log follows its end a frame later
    EXPECT_NE(fingerprint(), at_42_4);

    app->status = "Downloading video...";
    const auto before_status = fingerprint();
    app->status = "Downloading audio...";
    EXPECT_NE(fingerprint(), before_status);
}

}  // namespace
}  // namespace korvane
