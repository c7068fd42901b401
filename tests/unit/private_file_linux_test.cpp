#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.h"

namespace korvane {
namespace {

// Only this user may enter the folder or read the file.
TEST(PrivateFileLinux, ClosedToOthers) {
    auto made = PrivateFile::write("info.json", "{}");
    ASSERT_TRUE(made) << made.error();
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(::stat(made->path().parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(made->path().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());
    EXPECT_EQ(file.st_uid, ::getuid());
}

}  // namespace
}  // namespace korvane
