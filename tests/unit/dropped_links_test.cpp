#include "app/dropped_links.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(DroppedLinks, WhatIsALink) {
    for (const char* link :
         {"https://example.com/watch?v=1", "http://127.0.0.1:8000/a.mp4", "HTTPS://EXAMPLE.COM/x"})
        EXPECT_TRUE(is_link(link)) << link;
    for (const char* other :
         {"", "example.com/watch", "https://", "://x", "file:///home/u/a.txt", "ftp://h/x",
          "https://a b", "https://a\tb", "/home/u/links.txt", "https://a\x7f"})
        EXPECT_FALSE(is_link(other)) << other;
}

// A link dropped as itself, and a text file of links (CRLF, blanks, a byte order mark, lines
// that are no links); a file that is not text, or not there, gives nothing.
TEST(DroppedLinks, LinksAndFilesOfLinks) {
    test::TempDir dir;
    test::write_file(dir / "links.txt",
                     "\xEF\xBB\xBFhttps://a.example/1\r\n\r\n  https://a.example/2  \r\n# a note\n"
                     "not a link\nhttps://a.example/3");
    test::write_file(dir / "video.mp4", std::string("\x00\x00\x00\x18"
                                                    "ftypmp42\xFF\xFE",
                                                    14));
    const std::vector<std::string> dropped{"https://b.example/x", (dir / "links.txt").string(),
                                           (dir / "video.mp4").string(),
                                           (dir / "missing.txt").string(), dir.path().string()};
    EXPECT_EQ(links_from_drop(dropped),
              (std::vector<std::string>{"https://b.example/x", "https://a.example/1",
                                        "https://a.example/2", "https://a.example/3"}));
    EXPECT_TRUE(links_from_drop({}).empty());
}

// Added after what the field holds, one a line; a blank field is replaced.
TEST(DroppedLinks, AppendedToTheField) {
    const std::vector<std::string> links{"https://a/1", "https://a/2"};
    EXPECT_EQ(append_links("", links), "https://a/1\nhttps://a/2");
    EXPECT_EQ(append_links("  ", links), "https://a/1\nhttps://a/2");
    EXPECT_EQ(append_links("https://a/0", links), "https://a/0\nhttps://a/1\nhttps://a/2");
    EXPECT_EQ(append_links("https://a/0\n", links), "https://a/0\nhttps://a/1\nhttps://a/2");
    EXPECT_EQ(append_links("https://a/0", {}), "https://a/0");
}

}  // namespace
}  // namespace korvane
