/*
 * Checks how a path is turned into a file URI, and which programs show_in_folder runs and what it
 * answers, for a file that is there and for one that is gone. The second half calls show_in_folder
 * while PATH holds nothing but shell scripts made for the case, so the scripts present decide what
 * can be tried. The calls they record are then compared as one text, which checks their order too.
 * Each case empties bin and deletes calls.txt before its scripts are written, so nothing is left
 * of the case before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/file_manager.h"
#include "platform/linux/file_uri.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// Works on bytes, not characters: the first letter of the Japanese name is the bytes E3 82 AF and
// becomes %E3%82%AF. The quote and the comma are encoded too, since the URI goes between single
// quotes for gdbus and into a comma-separated array for dbus-send.
TEST(FileUri, EncodesEveryByteButThePlainOnes) {
    struct Case {
        std::string path;
        std::string uri;
    };
    const Case cases[] = {
        {"/d/clip.mp4", "file:///d/clip.mp4"},
        {"/a b/c'd,e%f\"g\\h.mp4", "file:///a%20b/c%27d%2Ce%25f%22g%5Ch.mp4"},
        {"/d/クリップ~_-.webm", "file:///d/%E3%82%AF%E3%83%AA%E3%83%83%E3%83%97~_-.webm"},
        {"/d/\xC6t\xE9", "file:///d/%C6t%E9"},  // a name that is not UTF-8 keeps its bytes
        {"/d/$HOME [1] #2?.mp4", "file:///d/%24HOME%20%5B1%5D%20%232%3F.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
}

// Stand-ins for gdbus, dbus-send and xdg-open on a PATH of their own: each writes its name and
// arguments, one a line, to calls.txt and exits with the code the case gives it.
struct ShowInFolder : testing::Test {
    test::TempDir dir;
    // Empty when PATH was not set at all, so TearDown can unset it again instead of leaving an
    // empty one.
    std::optional<std::string> old_path;

    void SetUp() override {
        if (const char* path = std::getenv("PATH")) old_path = path;
        setenv("PATH", (dir / "bin").c_str(), 1);
        std::filesystem::create_directories(dir / "bin");
    }
    void TearDown() override {
        if (old_path)
            setenv("PATH", old_path->c_str(), 1);
        else
            unsetenv("PATH");
    }

    // The braces send the name and all arguments through one redirection, and >> keeps what
    // earlier programs wrote, so calls.txt shows the order across programs.
    void fake(const std::string& name, int exit_code) {
        const auto program = dir / "bin" / name;
        test::write_file(program, "#!/bin/sh\n{ echo \"" + name +
                                      "\"; for a in \"$@\"; do echo \"$a\"; done; } >> \"" +
                                      (dir / "calls.txt").string() + "\"\nexit " +
                                      std::to_string(exit_code) + "\n");
        // Without the execute permission the script could not be started, and the case would look
        // like a missing program.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // With no program run there is no calls.txt; the stream then fails to open and the result is
    // the empty string that such cases expect.
    std::string calls() const {
        std::ifstream in(dir / "calls.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ShowInFolder, FileManagerOverDBusElseTheFolderWithXdgOpen) {
    const std::string file = (dir / "out dir" / "a 'b',c.mp4").string();
    const std::string folder = (dir / "out dir").string();
    const std::string uri = file_uri(file);
    std::filesystem::create_directories(folder);
    test::write_file(file, "clip");
    // gdbus reads its arguments as GVariant text, hence the quoted array and the pair of quotes
    // for an empty string. Its timeout is in seconds, so 3 here and 3000 milliseconds for
    // dbus-send are the same wait.
    const std::string gdbus_call =
        "gdbus\ncall\n--session\n--timeout\n3\n--dest\norg.freedesktop.FileManager1\n"
        "--object-path\n/org/freedesktop/FileManager1\n--method\n"
        "org.freedesktop.FileManager1.ShowItems\n['" +
        uri + "']\n''\n";
    const std::string dbus_send_call =
        "dbus-send\n--session\n--print-reply\n--reply-timeout=3000\n"
        "--dest=org.freedesktop.FileManager1\n/org/freedesktop/FileManager1\n"
        "org.freedesktop.FileManager1.ShowItems\narray:string:" +
        uri + "\nstring:\n";
    const std::string xdg_open_call = "xdg-open\n" + folder + "\n";
    struct Case {
        const char* what;
        std::map<std::string, int> fakes;  // name: exit code
        std::string calls;
        bool ok;
    };
    // The second case has a working dbus-send that must not be called: it stands in for a missing
    // gdbus, not for one that failed.
    const Case cases[] = {
        {"the file manager selects the file", {{"gdbus", 0}, {"xdg-open", 0}}, gdbus_call, true},
        {"no file manager on the bus: the folder opens",
         {{"gdbus", 1}, {"dbus-send", 0}, {"xdg-open", 0}},
         gdbus_call + xdg_open_call,
         true},
        {"dbus-send where gdbus is missing",
         {{"dbus-send", 0}, {"xdg-open", 0}},
         dbus_send_call,
         true},
        {"no D-Bus tool at all", {{"xdg-open", 0}}, xdg_open_call, true},
        {"xdg-open cannot open folders",
         {{"gdbus", 1}, {"xdg-open", 3}},
         gdbus_call + xdg_open_call,
         false},
        {"nothing to open with", {}, "", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "bin");
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::remove(dir / "calls.txt");
        for (const auto& [name, code] : c.fakes)
            fake(name, code);
        const auto shown = show_in_folder(file);
        EXPECT_EQ(shown.has_value(), c.ok) << c.what;
        // error() may be read only when there is no value, so a wrong success is reported above
        // and skipped here.
        if (!c.ok && !shown) {
            EXPECT_EQ(shown.error().code, FailureCode::FolderNotOpened);
            EXPECT_EQ(shown.error().subject, folder);
            EXPECT_NE(shown.error().reason.find("xdg-open"), std::string::npos)
                << shown.error().reason;
        }
        EXPECT_EQ(calls(), c.calls) << c.what;
    }
}

// A file deleted since it was downloaded: its folder opens (the file manager's ShowFolders,
// else xdg-open), and the answer says the file is gone; with nothing to open with, that
// nothing could open the folder, naming what was tried.
TEST_F(ShowInFolder, AFileGoneOpensItsFolderAndSaysSo) {
    const std::string folder = (dir / "out dir").string();
    const std::string file = folder + "/gone clip.mp4";
    std::filesystem::create_directories(folder);
    const std::string gdbus_call =
        "gdbus\ncall\n--session\n--timeout\n3\n--dest\norg.freedesktop.FileManager1\n"
        "--object-path\n/org/freedesktop/FileManager1\n--method\n"
        "org.freedesktop.FileManager1.ShowFolders\n['" +
        file_uri(folder) + "']\n''\n";
    struct Case {
        const char* what;
        std::map<std::string, int> fakes;
        std::string calls;
        // Every case here is a failure, even when the folder opens, so the code takes the place of
        // the yes or no in the test above.
        FailureCode code;
    };
    const Case cases[] = {
        {"the file manager shows the folder", {{"gdbus", 0}}, gdbus_call, FailureCode::FileGone},
        {"xdg-open opens it",
         {{"xdg-open", 0}},
         "xdg-open\n" + folder + "\n",
         FailureCode::FileGone},
        {"no file manager at all", {}, "", FailureCode::FolderNotOpened},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "bin");
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::remove(dir / "calls.txt");
        for (const auto& [name, code] : c.fakes)
            fake(name, code);
        const auto shown = show_in_folder(file);
        // Stops the test, since the lines below read error(), which a success does not have.
        ASSERT_FALSE(shown.has_value()) << c.what;
        EXPECT_EQ(shown.error().code, c.code) << c.what;
        if (c.code == FailureCode::FileGone) {
            EXPECT_EQ(shown.error().subject, "gone clip.mp4");
        }
        if (c.code == FailureCode::FolderNotOpened) {
            EXPECT_EQ(shown.error().subject, folder);
            EXPECT_NE(shown.error().reason.find("gdbus, dbus-send"), std::string::npos);
            EXPECT_NE(shown.error().reason.find("xdg-open"), std::string::npos);
        }
        EXPECT_EQ(calls(), c.calls) << c.what;
    }
}

}  // namespace
}  // namespace korvane
