// Tool presence through symbolic links, which Windows programs rarely meet (and Wine lacks).
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/locations.h"

namespace korvane {
namespace {

TEST(Locations, LinksAreFollowed) {
    test::TempDir dir;
    test::write_file(dir / "file", "");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(tool_exists(dir / "link"));
    EXPECT_FALSE(tool_exists(dir / "dangling"));
}

}  // namespace
}  // namespace korvane
