#include "app/app.h"

#include <gtest/gtest.h>

#include "platform/file_replace.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using Events = std::vector<DownloadEvent>;

// An App whose config.json lives in a test folder, with a download channel in place.
struct AppFixture : testing::Test {
    test::TempDir dir;

    App make_app() {
        AppServices services;
        services.tools.directory = dir.path();
        return App(std::move(services));
    }

    static DownloadEventSender attach_job(App& app) {
        auto [tx, rx] = make_channel<DownloadEvent>();
        auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
        app.download_events.emplace(std::move(rx));
        app.cancel_sender.emplace(std::move(cancel_tx));
        app.is_downloading = true;
        return std::move(tx);
    }
};

DownloadEvent log_event(std::string text) {
    return {DownloadEvent::Log{std::move(text)}};
}
DownloadEvent progress_event(float p) {
    return {DownloadEvent::Progress{p}};
}
DownloadEvent finished(std::expected<void, std::string> r) {
    return {DownloadEvent::Finished{std::move(r)}};
}

TEST_F(AppFixture, StartsFromDefaultsOrTheFile) {
    const App fresh = make_app();
    EXPECT_EQ(fresh.video_format, "mp4");
    EXPECT_EQ(fresh.video_quality, "best");
    EXPECT_EQ(fresh.output_directory, std::filesystem::current_path().string());
    EXPECT_EQ(fresh.language, Language::English);
    EXPECT_TRUE(fresh.url.empty());
    EXPECT_FALSE(fresh.context_menu_open());

    test::write_file(dir / "config.json",
                     R"({"last_url": "  x  ", "output_directory": "/v", "video_format": "flv",
                         "language": "japanese", "window_size": [1, 2]})");
    const App loaded = make_app();
    EXPECT_EQ(loaded.url, "  x  ");
    EXPECT_EQ(loaded.output_directory, "/v");
    EXPECT_EQ(loaded.video_format, "flv");
    EXPECT_EQ(loaded.video_quality, "best");
    EXPECT_EQ(loaded.language, Language::Japanese);
    EXPECT_TRUE(loaded.saved_url.empty()) << "the first frame saves once";
}

TEST_F(AppFixture, DrainsEveryWaitingEventInOrder) {
    App app = make_app();
    auto tx = attach_job(app);
    for (auto& e : Events{log_event("first"), progress_event(1.7f), log_event("second"),
                          progress_event(-0.2f), log_event("third")})
        tx.send(std::move(e));
    app.drain_download_events();
    EXPECT_EQ(app.log, "first\nsecond\nthird");
    EXPECT_TRUE(app.log_changed);
    EXPECT_EQ(app.progress, 0.0f);
    tx.send(progress_event(1.7f));
    app.drain_download_events();
    EXPECT_EQ(app.progress, 1.0f);
    EXPECT_TRUE(app.is_downloading);
}

TEST_F(AppFixture, FinishedSetsTheStatus) {
    struct Case {
        std::expected<void, std::string> result;
        Language language;
        const char* status;
        float progress;
    };
    const Case cases[] = {
        {{}, Language::English, "Download complete.", 1.0f},
        {std::unexpected("Cancelled"), Language::English, "Download cancelled.", 0.4f},
        {std::unexpected("cancelled"), Language::English, "Download failed: cancelled", 0.4f},
        {std::unexpected("Cancelled."), Language::English, "Download failed: Cancelled.", 0.4f},
        {std::unexpected("yt-dlp exited with status exit code: 1"), Language::Japanese,
         "ダウンロードに失敗しました: yt-dlp exited with status exit code: 1", 0.4f},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.language = c.language;
        auto tx = attach_job(app);
        tx.send(progress_event(0.4f));
        tx.send(finished(c.result));
        tx.send(log_event("after the end"));  // not drained: Finished ends the drain
        app.drain_download_events();
        EXPECT_EQ(app.status, c.status);
        EXPECT_EQ(app.progress, c.progress);
        EXPECT_FALSE(app.is_downloading);
        EXPECT_FALSE(app.download_events);
        EXPECT_FALSE(app.cancel_sender);
        EXPECT_TRUE(app.log.empty());
    }
}

// The status names yt-dlp's reason from its last ERROR line; the log keeps every line.
TEST_F(AppFixture, FailureNamesYtDlpsReason) {
    const std::string format_error =
        "ERROR: [generic] manifest: Requested format is not available. Use --list-formats for a "
        "list of available formats";
    struct Case {
        std::vector<std::string> lines;
        bool without_ffmpeg;
        Language language;
        std::string status;
        std::string last_log_line;
    };
    const std::string ffmpeg_en(tr(Language::English, "ffmpeg_needed"));
    const std::string ffmpeg_ja(tr(Language::Japanese, "ffmpeg_needed"));
    const Case cases[] = {
        {{"[generic] x: Downloading webpage", "ERROR: first", "WARNING: w", "ERROR: [a] b: last"},
         false,
         Language::English,
         "Download failed: [a] b: last",
         "ERROR: [a] b: last"},
        {{"no error line"},
         false,
         Language::English,
         "Download failed: yt-dlp exited with exit code 1",
         "no error line"},
        {{format_error},
         false,
         Language::English,
         "Download failed: [generic] manifest: Requested format is not available",
         format_error},
        {{format_error}, true, Language::English, "Download failed: " + ffmpeg_en, ffmpeg_en},
        {{format_error},
         true,
         Language::Japanese,
         "ダウンロードに失敗しました: " + ffmpeg_ja,
         ffmpeg_ja},
        {{"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
         true,
         Language::English,
         "Download failed: [generic] Unable to download webpage: HTTP Error 404: Not Found",
         "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"},
    };
    for (const Case& c : cases) {
        App app = make_app();
        app.language = c.language;
        app.download_without_ffmpeg = c.without_ffmpeg;
        auto tx = attach_job(app);
        for (const std::string& line : c.lines)
            tx.send(log_event(line));
        tx.send(finished(std::unexpected(std::string("yt-dlp exited with exit code 1"))));
        app.drain_download_events();
        EXPECT_EQ(app.status, c.status);
        EXPECT_TRUE(app.log.ends_with(c.last_log_line)) << app.log;
        for (const std::string& line : c.lines)
            EXPECT_NE(app.log.find(line), std::string::npos) << line;
    }
}

TEST_F(AppFixture, StaysDownloadingWhenTheJobVanishesWithoutFinishing) {
    App app = make_app();
    {
        auto tx = attach_job(app);
        tx.send(log_event("only line"));
    }
    app.drain_download_events();
    app.drain_download_events();
    EXPECT_EQ(app.log, "only line");
    EXPECT_TRUE(app.is_downloading);
    EXPECT_TRUE(app.download_events);
}

TEST_F(AppFixture, SavesWhenASettingDiffers) {
    test::write_file(dir / "config.json",
                     R"({"window_position": [120, 80], "video_format": "avi"})");
    App app = make_app();
    ASSERT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    const AppConfig first = load_config(dir / "config.json");
    EXPECT_EQ(first.window_position, (std::array<float, 2>{120.0f, 80.0f}));
    EXPECT_EQ(first.window_size, std::nullopt);
    EXPECT_EQ(first.video_format, "avi");
    EXPECT_EQ(first.last_url, std::nullopt);
    EXPECT_EQ(first.language, Language::English);
    EXPECT_FALSE(app.settings_changed());

    app.url = "   ";  // blanks only: saved as absent
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, std::nullopt);
    app.url = " https://a ";  // kept as typed
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").last_url, " https://a ");
    app.language = Language::Japanese;
    EXPECT_TRUE(app.settings_changed());
    app.save_settings_if_changed();
    EXPECT_EQ(load_config(dir / "config.json").language, Language::Japanese);
    EXPECT_TRUE(app.log.empty());
}

TEST_F(AppFixture, FailedSaveIsLoggedAndRetriedEachFrame) {
    App app = make_app();
    // A folder where config.json should be makes every save fail, for root too.
    std::filesystem::create_directories(dir / "config.json" / "in-the-way");
    // The system's own text for this failure ("Is a directory (os error 21)" on Linux).
    const auto refused = write_file_atomically(dir / "config.json", "{}");
    ASSERT_FALSE(refused);
    app.log = "earlier";
    app.save_settings_if_changed();
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, "earlier\nFailed to save config: " + refused.error() +
                           "\nFailed to save config: " + refused.error());
    EXPECT_TRUE(app.saved_video_format.empty());
    EXPECT_EQ(app.config, AppConfig{});

    std::filesystem::remove_all(dir / "config.json");
    app.save_settings_if_changed();
    EXPECT_EQ(app.saved_video_format, "mp4");
    EXPECT_FALSE(app.settings_changed());
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), '\n'), 2);
}

}  // namespace
}  // namespace korvane
