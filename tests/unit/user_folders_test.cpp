/*
 * Checks two pure text-to-path rules: finding the download folder in the text of user-dirs.dirs,
 * and expanding a typed "~". Both functions are given the home folder as an argument, so the
 * results do not depend on the account that runs the tests.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// user-dirs.dirs as xdg-user-dirs writes it, and as users edit it.
TEST(UserFolders, DownloadDirOfUserDirs) {
    const std::filesystem::path home = "/home/u";
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> folder;
    };
    // The last assignment wins, so $HOME/a followed by $HOME/b gives /home/u/b. A value that is
    // the home folder itself, with or without a final slash, means no download folder.
    const Case cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
         "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC"
         "\xE3\x83\x89\"\n",
         std::filesystem::path("/home/u") / std::filesystem::path(u8"ダウンロード")},
        {"XDG_DOWNLOAD_DIR=\"/mnt/data/dl\"", "/mnt/data/dl"},  // absolute, no final line feed
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"  XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"  \r\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // turned off
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"# XDG_DOWNLOAD_DIR=\"$HOME/Old\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},  // not the file's form
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xdg_download_dir(c.text, home), c.folder) << c.text;
}

// A folder as typed: only a leading "~" alone or before a separator is the home folder.
TEST(UserFolders, HomeInATypedFolder) {
    const std::filesystem::path home = "/home/u";
    // A backslash separates folders only on Windows; elsewhere it is an ordinary character in a
    // name, so "~\Videos" must stay as typed there.
    const bool windows = std::filesystem::path::preferred_separator == '\\';
    struct Case {
        const char* typed;
        std::filesystem::path folder;
    };
    // In "~//Videos/new" both slashes have to go before joining: appending "/Videos/new" to a path
    // would replace the home folder, not extend it.
    const Case cases[] = {
        {"~", home},
        {"~/", home},
        {"~/Videos", home / "Videos"},
        {"~//Videos/new", home / "Videos/new"},
        {"~\\Videos", windows ? home / "Videos" : std::filesystem::path("~\\Videos")},
        {"~user/Videos", "~user/Videos"},
        {"~Videos", "~Videos"},
        {"$HOME/Videos", "$HOME/Videos"},
        {"%USERPROFILE%\\Videos", "%USERPROFILE%\\Videos"},
        {"/srv/~/Videos", "/srv/~/Videos"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand_home(c.typed, home), c.folder) << c.typed;
    // Without a known home folder the text is kept, tilde included.
    EXPECT_EQ(expand_home("~/Videos", std::nullopt), std::filesystem::path("~/Videos"));
}

}  // namespace
}  // namespace korvane
