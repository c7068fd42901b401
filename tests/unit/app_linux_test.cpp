// Saving settings into a tool folder that Linux makes read-only.
#include <gtest/gtest.h>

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

    // The App is built first, while the folder can still be written, so the mount affects the
    // saves below and not the start.
    test::ReadOnlyMount read_only(dir.path());
    if (!read_only.ok()) GTEST_SKIP() << "cannot mount here: " << read_only.error();
    for (int frame = 0; frame < 100; ++frame)
        app.save_settings_if_changed();
    const std::string failure = "Failed to save config: Read-only file system (os error 30)";
    EXPECT_EQ(app.log, failure);
    // Each new URL makes the settings differ from the last attempt, so a save is tried, but the
    // failure text is the same and adds no line.
    for (const char* url : {"https://a", "https://b"}) {  // tried again, not logged again
        app.url = url;
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
    }
    EXPECT_EQ(app.log, failure);
    EXPECT_EQ(test::read_file(dir / "config.json"), before);

    // The failed settings are not tried again by themselves, so the folder is made writable first
    // and then a new URL prompts the save that succeeds.
    read_only.undo();
    app.url = "https://c";
    app.save_settings_if_changed();
    EXPECT_EQ(app.log, failure + "\nSettings saved.");
    const AppConfig saved = load_config(dir / "config.json");
    EXPECT_EQ(saved.last_url, "https://c");
    EXPECT_EQ(saved.video_format, "webm");
    // Counts the folder's entries: config.json alone gives 1, and a leftover temporary would give
    // 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace korvane
