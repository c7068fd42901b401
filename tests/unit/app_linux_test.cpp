// Saving settings into a tool folder that Linux makes read-only; the folder a first start offers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(AppSave, ReadOnlyToolFolderIsLoggedOnce) {
    test::TempDir dir;
    const std::string before = "{\"video_format\": \"webm\"}";
    test::write_file(dir / "config.json", before);
    AppServices services;
    services.tools.directory = dir.path();
    App app(std::move(services));

    test::ReadOnlyMount read_only(dir.path());
    if (!read_only.ok()) GTEST_SKIP() << "cannot mount here: " << read_only.error();
    for (int frame = 0; frame < 100; ++frame)
        app.save_settings_if_changed();
    const std::string failure = "Failed to save config: Read-only file system (os error 30)";
    EXPECT_EQ(app.log, failure);
    for (const char* url : {"https://a", "https://b"}) {  // tried again, not logged again
        app.settings.url = url;
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
    }
    EXPECT_EQ(app.log, failure);
    EXPECT_EQ(test::read_file(dir / "config.json"), before);

    read_only.undo();
    app.settings.url = "https://c";
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, failure + "\nSettings saved.");
    const AppConfig saved = load_config(dir / "config.json");
    EXPECT_EQ(saved.last_url, "https://c");
    EXPECT_EQ(saved.video_format, "webm");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

// With no folder in config.json, downloads go to the user's Downloads folder: the one that
// user-dirs.dirs names, else ~/Downloads, else (neither there) the working folder. A folder
// config.json names is kept.
TEST(AppDefaults, DownloadsFolderOfTheUser) {
    test::TempDir dir;
    const auto home = dir / "home";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(dir / "tools");
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const auto folder_of_a_first_start = [&] {
        AppServices services;
        services.tools.directory = dir / "tools";
        return App(std::move(services)).settings.output_directory;
    };
    EXPECT_EQ(folder_of_a_first_start(), std::filesystem::current_path().string());
    std::filesystem::create_directories(home / "Downloads");
    EXPECT_EQ(folder_of_a_first_start(), (home / "Downloads").string());
    test::write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/DL\"\n");
    EXPECT_EQ(folder_of_a_first_start(), (home / "Downloads").string()) << "DL is not there";
    std::filesystem::create_directories(home / "DL");
    EXPECT_EQ(folder_of_a_first_start(), (home / "DL").string());
    test::write_file(dir / "tools" / "config.json", "{\"output_directory\": \"/v\"}");
    EXPECT_EQ(folder_of_a_first_start(), "/v");
    ::setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace korvane
