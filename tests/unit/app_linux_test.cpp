// Saving settings into a tool folder that Linux makes read-only; the folder a first start offers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/program_folder.h"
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
    EXPECT_EQ(app.log(), failure);
    for (const char* url : {"https://a", "https://b"}) {  // tried again, not logged again
        app.edit_settings().url = url;
        for (int frame = 0; frame < 10; ++frame)
            app.save_settings_if_changed();
    }
    EXPECT_EQ(app.log(), failure);
    EXPECT_EQ(test::read_file(dir / "config.json"), before);

    read_only.undo();
    app.edit_settings().url = "https://c";
    app.save_settings_if_changed();
    EXPECT_EQ(app.log(), failure + "\nSettings saved.");
    const AppConfig saved = load_config(dir / "config.json");
    EXPECT_EQ(saved.last_url, "https://c");
    EXPECT_EQ(saved.video_format, "webm");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

// A program folder that cannot be written (read-only for root too), seen at start: the App
// keeps the folder and the system's words for the window, and Install/update tools fails at
// once, before anything is fetched. Seen again once the folder can be written.
TEST(AppStart, AFolderThatCannotBeWrittenIsKnownAndTheInstallFailsAtOnce) {
    test::TempDir dir;
    test::write_file(dir / "config.json", "{\"language\": \"japanese\"}");
    test::ReadOnlyMount read_only(dir.path());
    if (!read_only.ok()) GTEST_SKIP() << "cannot mount here: " << read_only.error();
    AppServices services;
    services.tools.directory = dir.path();
    // A host that would answer nothing: the install must not even try it.
    for (ReleaseSource* s : {&services.tools.sources.yt_dlp, &services.tools.sources.deno,
                             &services.tools.sources.ffmpeg})
        *s = {"https://127.0.0.1:9/asset", "https://127.0.0.1:9/sums", "asset"};
    App app(std::move(services));
    ASSERT_TRUE(app.unwritable_folder());
    EXPECT_EQ(app.unwritable_folder()->folder, dir.path());
    EXPECT_EQ(app.unwritable_folder()->reason, "Read-only file system");
    const std::string words = unwritable_folder_text(Language::English, *app.unwritable_folder());
    EXPECT_EQ(words, "korvane cannot write to its own folder " + dir.path().string() +
                         " (Read-only file system): settings, the queue and tools cannot be "
                         "kept. Move korvane to a folder you can write, such as Documents, and "
                         "start it from there.");

    app.install_tools();
    EXPECT_FALSE(app.is_installing()) << "nothing is fetched";
    const std::string japanese =
        unwritable_folder_text(Language::Japanese, *app.unwritable_folder());
    EXPECT_EQ(app.status_line(),
              std::string(tr(Language::Japanese, "install_tools_failed")) + " " + japanese);
    EXPECT_NE(app.log().find(japanese), std::string::npos);

    read_only.undo();
    app.check_program_folder();
    EXPECT_FALSE(app.unwritable_folder());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the check leaves no file behind";
}

// What stops a file being made in the folder, each with the system's words.
TEST(ProgramFolder, WriteErrorsOfFoldersThatCannotTakeAFile) {
    test::TempDir dir;
    test::write_file(dir / "a file", "x");
    std::filesystem::create_directories(dir / "read-only");
    test::ReadOnlyMount read_only(dir / "read-only");
    const struct {
        std::filesystem::path folder;
        std::optional<std::string> error;
    } cases[] = {
        {dir.path(), std::nullopt},
        {dir / "a file", "Not a directory"},
        {dir / "missing", "No such file or directory"},
        {dir / "read-only",
         read_only.ok() ? std::optional<std::string>("Read-only file system") : std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.folder == dir / "read-only" && !read_only.ok()) continue;
        EXPECT_EQ(folder_write_error(c.folder), c.error) << c.folder;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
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
        return App(std::move(services)).settings().output_directory;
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
