// The links korvane is started with: one an argument, or a file of them.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(CommandLine, LinksOfTheArguments) {
    test::TempDir dir;
    const auto list = dir.path() / "links.txt";
    // One file holds what the reader must see past: a byte-order mark, CRLF, a note, an empty
    // line, two links on one line and a link in quotes. Four links come out of it.
    test::write_file(list,
                     "\xEF\xBB\xBFhttps://f.example/1\r\n# a note\n\n  https://f.example/2 "
                     "https://f.example/3\n\"https://f.example/4\"\n");
    const std::string file = list.string();
    using Links = std::vector<std::string>;
    // Links keep the order of the arguments, and those of a file go in where the file was named:
    // a/1, then f/1 to f/4, then a/2. A blank argument gives no link. After "--" even
    // "--from-file" is a link, and so is a lone "-".
    const struct {
        std::vector<std::string> arguments;
        std::optional<Links> links;  // nullopt: refused
    } cases[] = {
        {{}, Links{}},
        {{"https://a.example/1", "  ", "https://a.example/2"},
         Links{"https://a.example/1", "https://a.example/2"}},
        {{"--from-file", file},
         Links{"https://f.example/1", "https://f.example/2", "https://f.example/3",
               "https://f.example/4"}},
        {{"https://a.example/1", "--from-file=" + file, "https://a.example/2"},
         Links{"https://a.example/1", "https://f.example/1", "https://f.example/2",
               "https://f.example/3", "https://f.example/4", "https://a.example/2"}},
        {{"--", "--from-file", "-x"}, Links{"--from-file", "-x"}},
        {{"--from-file"}, std::nullopt},
        {{"--from-file", (dir.path() / "missing.txt").string()}, std::nullopt},
        {{"--unknown"}, std::nullopt},
        {{"-"}, Links{"-"}},
    };
    for (const auto& c : cases) {
        const auto links = links_of_arguments(c.arguments);
        // A refused case has no list to compare, so it must leave the loop before *c.links is
        // read.
        if (!c.links) {
            EXPECT_FALSE(links) << testing::PrintToString(c.arguments);
            continue;
        }
        ASSERT_TRUE(links) << failure_text(Language::English, links.error());
        EXPECT_EQ(*links, *c.links) << testing::PrintToString(c.arguments);
    }
    // What a refused argument says, in both languages.
    const std::string missing = (dir.path() / "missing.txt").string();
    const struct {
        std::vector<std::string> arguments;
        std::string english, japanese;
    } refused[] = {
        {{"--from-file"},
         "--from-file needs the name of a file",
         "--from-file にはファイル名が必要です"},
        {{"--from-file", missing},
         "Cannot read the file of links " + missing,
         "リンクのファイル " + missing + " を読み込めません"},
        {{"a", "--unknown"}, "Unknown option --unknown", "不明なオプションです: --unknown"},
    };
    // The case with "a" shows that one bad argument refuses the whole line, even after a good
    // link.
    for (const auto& c : refused) {
        const auto links = links_of_arguments(c.arguments);
        ASSERT_FALSE(links) << c.english;
        EXPECT_EQ(failure_text(Language::English, links.error()), c.english);
        EXPECT_EQ(failure_text(Language::Japanese, links.error()), c.japanese);
    }
    // A file past the bound is refused, not read in part.
    test::write_file(list, std::string(kMaxLinksFileSize + 1, 'x'));
    // This overwrites the file that the table's cases read, so it has to come after them. It is
    // one byte over kMaxLinksFileSize.
    EXPECT_FALSE(links_of_arguments({"--from-file", file}));
}

}  // namespace
}  // namespace korvane
