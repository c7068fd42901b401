// The window as a first start meets it, drawn headless: the line about missing tools and its
// one button, the quality list's words, and the colours as chosen or as the system prefers.
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "tools/tool.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace korvane {
namespace {

struct FirstStartView : testing::Test {
    test::TempDir dir;
    test::HeadlessUi ui;
    test::FakeJobs jobs;
    std::optional<App> app;
    MainWindow view;

    void SetUp() override {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        services.system_language = [] { return Language::English; };
        app.emplace(std::move(services));
        app->edit_settings().output_directory = dir.path().string();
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

// An empty folder: one line names what is missing, beside one button, within the window at
// its first size and at its smallest; the button starts the install of those tools; with the
// tools in place the line is gone.
TEST_F(FirstStartView, MissingToolsAreSaidInOneLineWithOneButton) {
    for (const Language language : {Language::English, Language::Japanese}) {
        app->edit_settings().language = language;
        for (const ImVec2 size : {ImVec2(660, 540), ImVec2(560, 420)}) {
            ui.resize(size);
            frames();
            const std::string line(
                language == Language::English
                    ? "Not in korvane's folder yet: yt-dlp, FFmpeg, Deno."
                    : "korvane のフォルダーにまだないツール: yt-dlp, FFmpeg, Deno");
            const auto said = ui.find(line);
            const auto button = ui.find(tr(language, "install_missing_tools"));
            ASSERT_TRUE(said) << line;
            ASSERT_TRUE(button);
            EXPECT_NEAR(said->centre().y, button->centre().y, 1.0f) << "one line";
            EXPECT_LE(button->max.x, size.x);
            EXPECT_LT(said->max.x, button->min.x);
        }
    }
    app->edit_settings().language = Language::English;
    ui.resize({660, 540});
    frames();
    click("Install them");
    EXPECT_TRUE(app->is_installing());
    EXPECT_EQ(jobs.count(JobKind::Install), 1u);
    EXPECT_FALSE(ui.shows("Install them")) << "not while the install runs";

    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe})
        test::write_file(dir / tool_file_name(tool), "");
    jobs.newest(JobKind::Install)->events.send({JobEvent::Finished{}});
    frames();
    EXPECT_FALSE(app->is_installing());
    EXPECT_TRUE(app->missing_tools().empty());
    EXPECT_FALSE(ui.shows("Not in korvane's folder yet", false));
    EXPECT_FALSE(ui.shows("Install them"));
}

// The fixed quality list says its ends in the language: the face and the entries.
TEST_F(FirstStartView, BestAndWorstAreSaidInTheLanguage) {
    app->edit_settings().language = Language::Japanese;
    app->edit_settings().video_quality = "best";
    frames();
    EXPECT_TRUE(ui.shows("最高"));
    EXPECT_FALSE(ui.shows("best"));
    click("最高");
    EXPECT_TRUE(ui.shows("最低"));
    click("最低");
    EXPECT_EQ(app->settings().video_quality, "worst") << "the stored word stays English";
    app->edit_settings().video_format = "mp3";  // the sound alone's list too
    frames();
    EXPECT_TRUE(ui.shows("最低"));
}

// The colours follow the choice, and the system's preference while the choice is System; a
// system that prefers neither keeps korvane's dark ones. Text reads on its ground in both.
TEST_F(FirstStartView, ColoursFollowTheChoiceAndTheSystem) {
    struct Case {
        ThemeChoice choice;
        ColourScheme system;
        bool dark;
    };
    const Case cases[] = {
        {ThemeChoice::System, ColourScheme::Light, false},
        {ThemeChoice::System, ColourScheme::Dark, true},
        {ThemeChoice::System, ColourScheme::NoPreference, true},
        {ThemeChoice::Light, ColourScheme::Dark, false},
        {ThemeChoice::Dark, ColourScheme::Light, true},
    };
    for (const Case& c : cases) {
        app->edit_settings().theme = c.choice;
        view.system_scheme = c.system;
        frames();
        EXPECT_EQ(style_is_dark(ImGui::GetStyle()), c.dark);
        EXPECT_EQ(&log_colours(), c.dark ? &kLogColours : &kLightLogColours);
        EXPECT_EQ(&bar_colours(), c.dark ? &kBarColours : &kLightBarColours);
    }
}

}  // namespace
}  // namespace korvane
