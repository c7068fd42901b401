// The colours' setting in config.json: absent while it follows the system, a word when chosen,
// a word of a later version read as absent.
#include <gtest/gtest.h>

#include "app/app.h"
#include "settings/config.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(ThemeSetting, ReadAndWrittenAsAWord) {
    const std::pair<const char*, std::optional<ThemeChoice>> cases[] = {
        {R"({})", std::nullopt},
        {R"({"theme": "light"})", ThemeChoice::Light},
        {R"({"theme": "dark"})", ThemeChoice::Dark},
        {R"({"theme": "system"})", ThemeChoice::System},
        {R"({"theme": "sepia"})", std::nullopt},  // a later version's
        {R"({"theme": null})", std::nullopt},
    };
    for (const auto& [text, theme] : cases) {
        const auto config = parse_config(text);
        ASSERT_TRUE(config) << text;
        EXPECT_EQ(config->theme, theme) << text;
    }
    EXPECT_EQ(parse_config(R"({"theme": 1})"), std::nullopt);  // not a word: the file is rejected

    AppConfig config;
    EXPECT_EQ(serialize_config(config).find("theme"), std::string::npos);
    config.theme = ThemeChoice::Light;
    EXPECT_NE(serialize_config(config).find("\"theme\": \"light\""), std::string::npos);
    EXPECT_EQ(parse_config(serialize_config(config))->theme, ThemeChoice::Light);
}

// The App keeps the choice as the window edits it: System is the absence of one.
TEST(ThemeSetting, TheAppSavesOnlyAChoice) {
    test::TempDir dir;
    const auto app_in = [&] {
        AppServices services;
        services.tools.directory = dir.path();
        return App(std::move(services));
    };
    {
        App app = app_in();
        EXPECT_EQ(app.settings().theme, ThemeChoice::System);
        app.save_settings();
        EXPECT_EQ(test::read_file(dir / "config.json").find("theme"), std::string::npos);
        app.edit_settings().theme = ThemeChoice::Dark;
        app.save_settings_if_changed();
    }
    EXPECT_EQ(app_in().settings().theme, ThemeChoice::Dark);
    EXPECT_EQ(settings_of_config(config_of_settings(app_in().settings())).theme, ThemeChoice::Dark);
}

}  // namespace
}  // namespace korvane
