#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "tools/locations.h"
#include "tools/tool.h"
#include "ui/main_window.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSource = R"({"title":"A clip","uploader":"someone","duration":65,
  "thumbnail":"http://plain/picture.jpg","formats":[
  {"format_id":"a","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":128,"filesize":1000000},
  {"format_id":"1080","ext":"mp4","vcodec":"avc1","acodec":"none","height":1080,"filesize":47000000},
  {"format_id":"720","ext":"mp4","vcodec":"avc1","acodec":"none","height":720,"filesize":20000000}]})";

constexpr const char* kList =
    R"({"_type":"playlist","title":"Three clips","entries":[{},{},{}],"playlist_count":3})";

// The main window drawn headless, with probe results already known for two links (no yt-dlp
// in the tool folder once they are known: nothing more is asked).
struct ProbeCard : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    std::optional<App> app;
    korvane::MainWindow view;

    // The probe of url answered json: its result is known from then on.
    void known(std::string url, const char* json) {
        EXPECT_TRUE(
            test::show_probe_answer(*app, jobs, std::move(url),
                                    std::make_shared<const ProbeResult>(*parse_probe_json(json))));
        app->edit_settings().url.clear();
    }

    void SetUp() override {
        // FFmpeg at hand: the list shows the sizes alone (a missing one marks what needs it).
        for (const Tool tool : {Tool::Ffmpeg, Tool::Ffprobe})
            test::write_file(dir / tool_file_name(tool), "");
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
        app->edit_settings().video_format = "mp4";
        app->edit_settings().video_quality = "1080p";
        known("https://v/clip", kSource);
        known("https://v/list", kList);
    }
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i)
            ui.frame([this] { draw_frame(view, *app); });
    }
    void click(std::string_view text) {
        const auto at = ui.find(text);
        ASSERT_TRUE(at) << text;
        ui.move(at->centre());
        frames(1);
        ui.set_button(ImGuiMouseButton_Left, true);
        frames(1);
        ui.set_button(ImGuiMouseButton_Left, false);
        frames();
    }
};

TEST_F(ProbeCard, ShowsTheVideoAndOffersItsHeights) {
    app->edit_settings().url = "https://v/clip";
    frames();
    EXPECT_TRUE(ui.shows("A clip"));
    EXPECT_TRUE(ui.shows("by someone · 1:05"));
    EXPECT_TRUE(ui.shows("1080p · 48 MB"));
    // An http picture is not fetched: the card shows none, and nothing fails.
    EXPECT_EQ(probed_thumbnail(*app), nullptr);

    click("1080p · 48 MB");
    EXPECT_TRUE(ui.shows("720p · 21 MB"));
    EXPECT_TRUE(ui.shows("worst · 21 MB"));
    click("720p · 21 MB");
    EXPECT_EQ(app->settings().video_quality, "720p");
    EXPECT_TRUE(ui.shows("720p · 21 MB"));

    // Escape closes the card's list unchanged.
    click("720p · 21 MB");
    ASSERT_TRUE(ui.shows("worst · 21 MB"));
    ImGui::GetIO().KeysDown[ImGuiKey_Escape] = true;
    frames(1);
    ImGui::GetIO().KeysDown[ImGuiKey_Escape] = false;
    frames();
    EXPECT_FALSE(ui.shows("worst · 21 MB"));
    EXPECT_EQ(app->settings().video_quality, "720p");

    app->edit_settings().video_quality = "480p";  // stored, and the link lacks it
    frames();
    EXPECT_TRUE(ui.shows("720p · 21 MB (no 480p)"));
}

TEST_F(ProbeCard, ListAndFailure) {
    frames();
    click("Status:");  // the URL field, which has the keyboard at start, lets go of its text
    app->edit_settings().url = "https://v/list";
    frames();
    EXPECT_TRUE(ui.shows("List: Three clips · 3 items"));
    EXPECT_TRUE(ui.shows("1080p"));  // a list keeps the fixed quality list
    EXPECT_FALSE(ui.shows("1080p · 48 MB", false));

    app->edit_settings().url = "https://v/404";
    frames();
    EXPECT_FALSE(ui.shows("List: Three clips · 3 items"));
    EXPECT_EQ(
        test::answer_probe(*app, jobs, "https://v/404", nullptr,
                           std::unexpected(JobError(std::string("HTTP Error 404: Not Found")))),
        ProbeStatus::Failed);
    frames();
    EXPECT_TRUE(ui.shows("Could not read the link: HTTP Error 404: Not Found"));
}

// Download (or Enter in the URL field) while the card is being read: the card never stays on
// "Reading the link...". A probe past its head start is waited for and its answer serves the
// download; one that has just started stops, the download reads the page, and the card is asked
// again once the download has read it. Either way the card ends with the sizes in the list.
TEST_F(ProbeCard, ADownloadWhileTheCardIsReadLetsTheCardFinish) {
    for (const bool enter : {false, true}) {
        for (const bool past_head_start : {true, false}) {
            SCOPED_TRACE(enter ? "Enter" : "Download");
            SCOPED_TRACE(past_head_start ? "past its head start" : "just started");
            frames();
            click("Format:");  // the URL field lets go of its text
            const auto yt_dlp = tool_path(app->services().tools, Tool::YtDlp);
            ASSERT_TRUE(yt_dlp);
            std::ofstream(*yt_dlp).put('\n');  // a yt-dlp to probe with
            const std::string url = std::string(enter ? "https://v/enter" : "https://v/pressed") +
                                    (past_head_start ? "-long" : "-short");
            app->edit_settings().url = url;
            const auto now = std::chrono::steady_clock::now() -
                             (past_head_start ? kProbeHeadStart + kProbeDelay + 1s : 0s);
            poll_link_probe(*app, now);
            poll_link_probe(*app, now + kProbeDelay);
            frames();
            ASSERT_TRUE(ui.shows("Reading the link..."));
            test::FakeJobs::Started* probe = jobs.newest(JobKind::Probe, url);
            ASSERT_NE(probe, nullptr);
            if (enter) {
                const auto label = ui.find("URL:");
                ASSERT_TRUE(label);
                ui.move({label->max.x + 80, label->centre().y});  // into the field
                frames(1);
                ui.set_button(ImGuiMouseButton_Left, true);
                frames(1);
                ui.set_button(ImGuiMouseButton_Left, false);
                frames();
                ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
                frames(1);
                ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
                frames();
            } else {
                click("Download");
            }
            ASSERT_EQ(app->queue().back().url, url) << "the link was queued";
            if (past_head_start) {
                EXPECT_EQ(jobs.newest(JobKind::Download, url), nullptr) << "it waits for the card";
                EXPECT_FALSE(probe->stop.stop_requested());
                EXPECT_EQ(app->link_probe().status, ProbeStatus::Running);
            } else {
                test::FakeJobs::Started* download = jobs.newest(JobKind::Download, url);
                ASSERT_NE(download, nullptr) << "the download reads the page itself";
                EXPECT_TRUE(probe->stop.stop_requested());
                frames();
                EXPECT_FALSE(ui.shows("Reading the link..."));
                download->events.send({JobEvent::StageChanged{Stage::Downloading}});
                frames();
                poll_link_probe(*app, std::chrono::steady_clock::now() + 1h);
                probe = jobs.newest(JobKind::Probe, url);
                ASSERT_NE(probe, nullptr);
                EXPECT_FALSE(probe->stop.stop_requested()) << "the card is asked again";
            }
            probe->events.send({JobEvent::Probed{
                std::make_shared<const ProbeResult>(*parse_probe_json(kSource))}});
            probe->events.send({JobEvent::Finished{{}}});
            frames();
            EXPECT_EQ(app->link_probe().status, ProbeStatus::Done);
            EXPECT_FALSE(ui.shows("Reading the link..."));
            EXPECT_TRUE(ui.shows("A clip"));
            EXPECT_TRUE(ui.shows("1080p · 48 MB"));
            test::FakeJobs::Started* download = jobs.newest(JobKind::Download, url);
            ASSERT_NE(download, nullptr);
            download->events.send({JobEvent::Finished{}});  // its place is free for the next
            frames();
            std::filesystem::remove(*yt_dlp);
        }
    }
}

// Figures past any real video's (1e308 seconds, 1e308 items) are unknown: the card leaves them
// out rather than show what their cast to an integer made.
TEST_F(ProbeCard, FiguresPastTheirLimitsAreLeftOut) {
    for (const auto& [url, json] :
         {std::pair{"https://v/long", R"({"title":"Long","uploader":"someone","duration":1e308,
               "formats":[{"format_id":"v","vcodec":"avc1","acodec":"mp4a","height":720,
               "tbr":1e308}]})"},
          std::pair{"https://v/many", R"({"_type":"playlist","title":"Many",
               "playlist_count":1e308})"}})
        known(url, json);
    app->edit_settings().url = "https://v/long";
    frames();
    EXPECT_TRUE(ui.shows("Long"));
    EXPECT_TRUE(ui.shows("by someone"));
    EXPECT_FALSE(ui.shows("by someone ·", false));
    EXPECT_FALSE(ui.shows(":-", false));
    click("Status:");  // the URL field lets go of its text
    app->edit_settings().url = "https://v/many";
    frames();
    EXPECT_TRUE(ui.shows("List: Many"));
    EXPECT_FALSE(ui.shows("items", false));
}

// Ten thousand formats: the open list lays out the rows in sight, not all two thousand read.
TEST_F(ProbeCard, AListOfThousandsDrawsTheRowsInSight) {
    std::string json = R"({"title":"Many formats","duration":10,"formats":[)";
    for (int i = 1; i <= 10'000; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"format_id":")" + std::to_string(i) +
                R"(","vcodec":"avc1","acodec":"mp4a.40.2","height":)" + std::to_string(i) +
                R"(,"tbr":100})";
    json += "]}";
    known("https://v/formats", json.c_str());
    app->edit_settings().video_quality = "best";
    app->edit_settings().url = "https://v/formats";
    frames();
    click("best · ~125 KB");
    EXPECT_TRUE(ui.shows("10000p · ~125 KB"));
    EXPECT_FALSE(ui.shows("8001p", false));  // the last row, far out of sight
}

// With subtitles by language, the probed link's languages are checkboxes that edit the typed
// list; the auto-generated ones come once auto-generated subtitles are asked for. Without a
// probe the field is all there is.
TEST_F(ProbeCard, OffersTheLinksSubtitleLanguages) {
    known("https://v/subtitled", R"({"title":"Subtitled","url":"http://h/v.mp4",
          "subtitles":{"en":[{"ext":"vtt","url":"u"}],"ja":[{"ext":"vtt","url":"u"}]},
          "automatic_captions":{"de":[{"ext":"vtt","url":"u"}]}})");
    app->edit_settings().options.subtitles = SubtitleChoice::Languages;
    app->edit_settings().options.subtitle_languages = "en";
    frames();
    click("Status:");  // the URL field lets go of its text
    click("Options");
    EXPECT_TRUE(ui.shows("Languages (e.g. en,ja):"));
    EXPECT_FALSE(ui.shows("This link has:")) << "no probe";

    app->edit_settings().url = "https://v/subtitled";
    frames();
    EXPECT_TRUE(ui.shows("This link has:"));
    EXPECT_FALSE(ui.shows("de (auto)"));
    click("ja");
    EXPECT_EQ(app->settings().options.subtitle_languages, "en,ja");
    click("en");
    EXPECT_EQ(app->settings().options.subtitle_languages, "ja");

    click("Also auto-generated subtitles");
    EXPECT_TRUE(app->settings().options.auto_subtitles);
    click("de (auto)");
    EXPECT_EQ(app->settings().options.subtitle_languages, "ja,de");

    app->edit_settings().url = "https://v/list";
    frames();
    EXPECT_FALSE(ui.shows("This link has:"));
}

}  // namespace
}  // namespace korvane
