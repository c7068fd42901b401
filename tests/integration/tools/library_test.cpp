// A damaged libcurl on the library path, as "Install/update tools" meets it: the request fails
// naming the file, where mapping it would have ended the program with SIGBUS.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/linux/shared_library.h"
#include "release_host.h"

namespace korvane {
namespace {

using test::read_file;
using test::write_file;

// What the probe printed, and whether it ended by itself with status 0.
struct Probe {
    std::string output;
    bool exited_cleanly = false;
};

Probe run_probe(const std::string& library_path) {
    const std::string command = "LD_LIBRARY_PATH='" + library_path + "' exec '" +
                                KORVANE_LIBRARY_PROBE + "' https://127.0.0.1:1/ 2>&1";
    Probe probe;
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return probe;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        probe.output.append(buffer, n);
    const int status = ::pclose(out);
    probe.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return probe;
}

TEST(DamagedLibrary, IsRefusedBeforeItIsMapped) {
    const auto real = library_file("libcurl.so.4");
    ASSERT_TRUE(real);
    const std::string whole = read_file(*real);
    const std::string cut = whole.substr(0, whole.size() / 2);
    std::string other_class = whole;
    other_class[4] = 1;  // ELFCLASS32: the loader passes it over
    const std::string refused = "Could not reach 127.0.0.1: the connection was refused\n";
    const std::string damaged =
        "Failed to load libcurl.so.4 (install the package libcurl4): {dir}"
        "/libcurl.so.4 is damaged: its headers describe " +
        std::to_string(whole.size()) + " bytes, the file has " + std::to_string(cut.size()) + "\n";
    const struct {
        const char* name;
        std::string first, second;  // libcurl.so.4 in the two folders of the path; empty: none
        std::string output;         // "{dir}" is the folder that holds the damaged copy
        int damaged_in = 0;
    } cases[] = {
        {"Cut", cut, "", damaged, 1},
        {"CutAheadOfAWholeOne", cut, whole, damaged, 1},
        {"WholeAheadOfACutOne", whole, cut, refused},
        {"Whole", whole, "", refused},
        {"AnotherClassPassedOver", other_class, "", refused},
        {"AnotherClassThenCut", other_class, cut, damaged, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir first, second;
        if (!c.first.empty()) write_file(first / "libcurl.so.4", c.first);
        if (!c.second.empty()) write_file(second / "libcurl.so.4", c.second);
        const Probe probe = run_probe(first.path().string() + ":" + second.path().string());
        EXPECT_TRUE(probe.exited_cleanly) << "the probe died: " << probe.output;
        std::string expected = c.output;
        if (auto at = expected.find("{dir}"); at != std::string::npos)
            expected.replace(at, 5, (c.damaged_in == 1 ? first : second).path().string());
        EXPECT_EQ(probe.output, expected);
    }
}

// A file that is no ELF library at all is the loader's own to refuse, as it does.
TEST(DamagedLibrary, NoLibraryAtAllIsTheLoadersToRefuse) {
    test::TempDir dir;
    write_file(dir / "libcurl.so.4", "not a library");
    const Probe probe = run_probe(dir.path().string());
    EXPECT_TRUE(probe.exited_cleanly) << probe.output;
    EXPECT_TRUE(
        probe.output.starts_with("Failed to load libcurl.so.4 (install the package libcurl4): " +
                                 (dir / "libcurl.so.4").string()))
        << probe.output;
}

}  // namespace
}  // namespace korvane
