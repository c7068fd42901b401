// The platform services that behave the same everywhere: OS error texts, atomic file
// replacement, the executable's path, and the UTF-16 conversions of the Windows API.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/executable_path.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "platform/private_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(OsErrorText, MessageThenCode) {
    const std::string text = os_error_text(2);  // ENOENT and ERROR_FILE_NOT_FOUND alike
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    // Longer than the bare suffix, so a message really stands in front of the code.
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_TRUE(is_valid_utf8(text)) << text;
}

TEST(OsErrorText, FromErrorCode) {
    std::error_code error;
    test::TempDir dir;
    (void)std::filesystem::file_size(dir / "missing", error);
    // Without this stop an error that was never set would have value 0, and the comparison below
    // would prove nothing about a real failure.
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        os_error_text(error).ends_with(" (os error " + std::to_string(error.value()) + ")"));
}

// The space before the parenthesis goes along with it, so "a (os error 2); b" becomes "a; b" and
// punctuation closes up. A negative number counts as a number; a parenthesis without a number or
// without its closing bracket stays as it was.
TEST(OsErrorText, StatusTakesTheNumbersOut) {
    for (const auto& [text, plain] : std::vector<std::pair<std::string, std::string>>{
             {"Not a directory (os error 20)", "Not a directory"},
             {"Failed: a (os error 2); b (os error 13).", "Failed: a; b."},
             {"Access is denied. (os error 5)", "Access is denied."},
             {"odd (os error -1) end", "odd end"},
             {"kept (os error x) and (os error 2", "kept (os error x) and (os error 2"},
             {"nothing to take", "nothing to take"},
             {"", ""}})
        EXPECT_EQ(without_os_error_numbers(text), plain) << text;
    EXPECT_EQ(without_os_error_numbers(os_error_text(2)).find("os error"), std::string::npos);
}

TEST(AtomicFileWriter, ReplacesTheTargetWhole) {
    test::TempDir dir;
    const auto target = dir / "config.json";
    test::write_file(target, "old contents that are longer");
    ASSERT_TRUE(write_file_atomically(target, "new"));
    // The old text is the longer one, so overwriting in place without truncating would leave its
    // tail after "new".
    EXPECT_EQ(test::read_file(target), "new");
    // One entry means the target alone: the temporary file is gone after the commit.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileWriter, NamesInJapanese) {
    test::TempDir dir;
    // A char8_t literal is read as UTF-8 on every platform, while a plain narrow string would go
    // through the code page on Windows.
    const auto folder = dir.path() / std::filesystem::path(u8"動画");
    std::filesystem::create_directory(folder);
    const auto target = folder / std::filesystem::path(u8"設定.json");
    ASSERT_TRUE(write_file_atomically(target, "{}"));
    EXPECT_EQ(test::read_file(target), "{}");
}

TEST(AtomicFileWriter, NothingChangesUntilCommit) {
    test::TempDir dir;
    const auto target = dir / "tool";
    test::write_file(target, "v1");
    {
        // The writer lives in a block of its own, so its destructor runs before the checks that
        // follow the block.
        auto writer = AtomicFileWriter::create(target, true);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write("v2"));
        EXPECT_TRUE(std::filesystem::exists(writer->temporary_path()));
        // A rename replaces a file in one step only within one file system, hence the same folder.
        EXPECT_EQ(writer->temporary_path().parent_path(), target.parent_path());
        EXPECT_EQ(test::read_file(target), "v1");
    }  // dropped without commit
    EXPECT_EQ(test::read_file(target), "v1");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Blocks at their offsets, gaps read as zeros, and a length set past the last block.
TEST(AtomicFileWriter, WritesAtOffsetsAndResizes) {
    test::TempDir dir;
    const auto target = dir / "tool";
    auto writer = AtomicFileWriter::create(target, true);
    ASSERT_TRUE(writer);
    // The later block is written first. With "ab" at 0 and "five" at 5, bytes 2 to 4 are never
    // written and must read as zeros.
    ASSERT_TRUE(writer->write_at(5, "five"));
    ASSERT_TRUE(writer->write_at(0, "ab"));
    constexpr std::uint64_t kFar = std::uint64_t{64} << 20;
    ASSERT_TRUE(writer->write_at(kFar, "far"));
    // "far" ends at kFar + 3, so the new length adds seven bytes that must read as zeros.
    ASSERT_TRUE(writer->resize(kFar + 10));
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(std::filesystem::file_size(target), kFar + 10);
    std::ifstream in(target, std::ios::binary);
    // Filled with 'x' so that the zeros compared below can only have come from the file.
    std::string head(9, 'x');
    in.read(head.data(), 9);
    EXPECT_EQ(head, std::string("ab\0\0\0five", 9));
    in.seekg(static_cast<std::streamoff>(kFar));
    std::string tail(10, 'x');
    in.read(tail.data(), 10);
    EXPECT_EQ(tail, std::string("far\0\0\0\0\0\0\0", 10));
}

// What killed writers left is removed; what a running one writes and anything else stays.
TEST(AtomicFileWriter, RemovesOnlyStaleTemporaries) {
    test::TempDir dir;
    auto running = AtomicFileWriter::create(dir / "config.json", false);
    ASSERT_TRUE(running);
    // The number after "tmp-" stands for the process that wrote the file; 2147483647 is one that
    // does not run, as the last check confirms.
    const std::string stale = ".config.json.tmp-2147483647-4";
    test::write_file(dir / stale, "x");
    test::write_file(dir / ".tool.tmp-2147483647-0", "x");
    // Only temporaries of the listed targets are candidates, so the one for "tool" stays although
    // its process is just as dead.
    const std::string names[] = {"config.json"};
    remove_stale_temporaries(dir.path(), names);
    EXPECT_FALSE(std::filesystem::exists(dir / stale));
    EXPECT_TRUE(std::filesystem::exists(running->temporary_path()));
    EXPECT_TRUE(std::filesystem::exists(dir / ".tool.tmp-2147483647-0"));
    EXPECT_TRUE(process_may_be_running(static_cast<std::uint64_t>(::getpid())));
    EXPECT_FALSE(process_may_be_running(2147483647));
}

TEST(AtomicFileWriter, MissingFolderIsAnOsError) {
    test::TempDir dir;
    // Two levels of folders are missing, and the writer reports that instead of creating them.
    const auto written = write_file_atomically(dir / "no" / "such" / "file", "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
}

TEST(ExecutablePath, NamesThisTestProgram) {
    const auto path = executable_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
    // The stem leaves out an extension such as ".exe". The name is that of the test executable, so
    // renaming it means changing this line too.
    EXPECT_EQ(path->stem(), "korvane_unit_tests");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The file holds the bytes, under the temporary folder, alone in a folder of its own; both go
// with the object, also when it was moved from.
TEST(PrivateFile, HoldsTheBytesAndGoesWithTheObject) {
    const std::string bytes =
        std::string("{\"title\":\"line\\nfeed\"}") + std::string(100'000, 'x');
    auto made = PrivateFile::write("info.json", bytes);
    ASSERT_TRUE(made) << made.error();
    const std::filesystem::path path = made->path();
    const std::filesystem::path folder = path.parent_path();
    // The temporary path may or may not end in a separator; appending a name and taking the parent
    // brings both forms to the one that parent_path() gives.
    EXPECT_EQ(folder.parent_path(), (std::filesystem::temp_directory_path() / "x").parent_path());
    EXPECT_EQ(path.filename(), "info.json");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // Windows refuses to delete a file that is open without delete sharing, so the stream is
    // closed before the object removes it.
    in.close();
    auto other = PrivateFile::write("info.json", "{}");
    ASSERT_TRUE(other);
    EXPECT_NE(other->path().parent_path(), folder);  // a folder each
    {
        // The move hands over the duty to delete: the files stay while "moved" lives and go at the
        // end of this block, though "made" still exists.
        PrivateFile moved = std::move(*made);
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace korvane
