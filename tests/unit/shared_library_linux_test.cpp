#include "platform/linux/shared_library.h"

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/temp_dir.h"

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

// The file found for a soname is the one the loader maps when it opens that soname.
TEST(LibraryFile, IsTheOneTheLoaderMaps) {
    const auto file = library_file("libcurl.so.4");
    ASSERT_TRUE(file);
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
    EXPECT_EQ(std::filesystem::canonical(*file), std::filesystem::canonical(map->l_name));
    dlclose(handle);
    EXPECT_EQ(library_file("libkorvane-absent.so.7"), std::nullopt);
    EXPECT_EQ(library_file("/opt/x/libkorvane.so.1"),
              std::filesystem::path("/opt/x/libkorvane.so.1"));
}

// A library file shorter than its headers say is damaged; one that is whole, or no ELF file
// for this program (which the loader refuses or passes over by itself), is not.
TEST(CutShort, ComparesTheFileWithItsHeaders) {
    const auto real = library_file("libcurl.so.4");
    ASSERT_TRUE(real);
    const std::string whole = test::read_file(*real);
    ElfW(Ehdr) header{};
    ASSERT_GE(whole.size(), sizeof header);
    std::memcpy(&header, whole.data(), sizeof header);
    std::uint64_t segments_end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, whole.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        segments_end = std::max<std::uint64_t>(segments_end, segment.p_offset + segment.p_filesz);
    }
    std::string other_class = whole;
    other_class[EI_CLASS] = ELFCLASS32;
    const struct {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"Whole", whole, false},
        {"InsideTheLastSegment", whole.substr(0, segments_end - 4096), true},
        {"AfterTheSegmentsBeforeTheSectionHeaders", whole.substr(0, header.e_shoff), true},
        {"InsideTheProgramHeaders", whole.substr(0, 100), true},
        {"TheElfHeaderAlone", whole.substr(0, sizeof header), true},
        {"ShorterThanAnElfHeader", whole.substr(0, 40), false},
        {"Empty", "", false},
        {"NotElf", "#!/bin/sh\n", false},
        {"AnotherClassCutShort", other_class.substr(0, 4096), false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        test::write_file(path, c.bytes);
        const auto problem = cut_short(path);
        if (!c.damaged) {
            EXPECT_EQ(problem, std::nullopt);
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, path.string() + " is damaged: its headers describe " +
                                std::to_string(whole.size()) + " bytes, the file has " +
                                std::to_string(c.bytes.size()));
    }
    EXPECT_EQ(cut_short(dir / "missing"), std::nullopt);
    EXPECT_EQ(cut_short(dir.path()), std::nullopt) << "a folder";
}

}  // namespace
}  // namespace korvane
