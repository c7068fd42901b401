// Saving config.json where Linux refuses it: the system's texts come through unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/config.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(Config, FailedSaveKeepsThePreviousFile) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    AppConfig first;
    first.video_format = "webm";
    ASSERT_TRUE(save_config(first, file));

    AppConfig second;
    second.video_format = "avi";
    // A read-only mount stops root too; without the right to mount, folder permissions do.
    test::ReadOnlyMount read_only(dir.path());
    const bool mounted = read_only.ok();
    if (!mounted) {
        read_only.undo();
        if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    }
    const auto saved = save_config(second, file);
    read_only.undo();
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_FALSE(saved);
    EXPECT_EQ(failure_text(Language::English, saved.error()),
              mounted ? "Read-only file system (os error 30)" : "Permission denied (os error 13)");
    EXPECT_EQ(load_config(file), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(Config, SaveFailuresGiveTheOsText) {
    test::TempDir dir;
    test::write_file(dir / "blocker", "x");
    const auto below_file = save_config(AppConfig{}, dir / "blocker" / "config.json");
    ASSERT_FALSE(below_file);
    EXPECT_EQ(failure_text(Language::English, below_file.error()), "Not a directory (os error 20)");

    // A folder in the way of the rename: it stays as it was, and no temporary file is left.
    std::filesystem::create_directories(dir / "config.json" / "keep");
    const auto onto_folder = save_config(AppConfig{}, dir / "config.json");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(failure_text(Language::English, onto_folder.error()), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.json" / "keep"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// In a read-only folder a rejected config.json cannot be moved aside: it stays as it is, the
// record is the all-absent one, and no save replaces the file.
TEST(Config, RejectedFileInAReadOnlyFolderStays) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    const std::string rejected = "{\"window_size\": [[660, 540]]}";
    test::write_file(file, rejected);
    test::ReadOnlyMount read_only(dir.path());
    if (!read_only.ok()) GTEST_SKIP() << "cannot mount here: " << read_only.error();

    const LoadedConfig loaded = load_config(file);
    EXPECT_EQ(loaded, AppConfig{});
    ASSERT_TRUE(loaded.rejected);
    EXPECT_EQ(loaded.rejected->keep_error, "Read-only file system (os error 30)");
    const auto saved = save_config(AppConfig{}, file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(failure_text(Language::English, saved.error()),
              "config.json could not be read, so it is left as it is");

    read_only.undo();
    EXPECT_EQ(test::read_file(file), rejected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(load_config(file).rejected);  // kept once the folder can be written again
    EXPECT_EQ(test::read_file(dir / "config.json.bad"), rejected);
}

// Every start saves the settings it loaded; a file that holds them already is not replaced.
TEST(Config, SavingWhatTheFileHoldsLeavesTheFileInPlace) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    const auto inode = [&] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    AppConfig config;
    config.video_format = "webm";
    ASSERT_TRUE(save_config(config, file));
    const ino_t written = inode();
    ASSERT_TRUE(save_config(config, file));
    EXPECT_EQ(inode(), written);
    config.video_format = "mkv";
    ASSERT_TRUE(save_config(config, file));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(load_config(file), config);
}

}  // namespace
}  // namespace korvane
