#include "platform/linux/shared_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace korvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(SharedLibrary, FindsTheFunctionsOfALibrary) {
    SharedLibrary library("libc.so.6", "libc6");
    pid_t (*own_pid)() = nullptr;
    library.find(own_pid, "getpid");
    ASSERT_TRUE(library.status()) << library.status().error();
    ASSERT_NE(own_pid, nullptr);
    EXPECT_EQ(own_pid(), getpid());
}

// What the user reads when a library is not installed: what to install, and the loader's why.
TEST(SharedLibrary, AMissingLibraryNamesItsPackage) {
    SharedLibrary library("libkorvane-absent.so.7", "libkorvane-absent7");
    int (*function)() = nullptr;
    library.find(function, "absent_function");
    EXPECT_EQ(function, nullptr);
    const auto status = library.status();
    ASSERT_FALSE(status);
    EXPECT_THAT(status.error(), StartsWith("Failed to load libkorvane-absent.so.7 (install the "
                                           "package libkorvane-absent7): "));
    EXPECT_THAT(status.error(), HasSubstr("cannot open shared object file"));
}

// An older library without a function the program calls fails as a whole, naming the function.
TEST(SharedLibrary, AMissingFunctionFailsTheLibrary) {
    SharedLibrary library("libc.so.6", "libc6");
    pid_t (*own_pid)() = nullptr;
    int (*absent)() = nullptr;
    pid_t (*after)() = nullptr;
    library.find(absent, "korvane_absent_function");
    library.find(own_pid, "getpid");
    EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(own_pid, nullptr);  // nothing half-loaded is handed out
    const auto status = library.status();
    ASSERT_FALSE(status);
    EXPECT_THAT(status.error(),
                StartsWith("Failed to load libc.so.6 (install the package libc6): "));
    EXPECT_THAT(status.error(), HasSubstr("korvane_absent_function"));
    library.find(after, "getpid");
    EXPECT_EQ(after, nullptr);
}

}  // namespace
}  // namespace korvane
