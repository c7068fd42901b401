// history.json read back after korvane is killed with -9 at any moment: a child writes the
// history as fast as it can and is killed at a different point each round.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app.h"
#include "app/history_store.h"
#include "support/temp_dir.h"

extern char** environ;

namespace korvane {
namespace {

constexpr const char* kChildFolder = "KORVANE_HISTORY_WRITER";

// The child's part: only when started by the test below, with the folder to write in.
TEST(HistoryKill, Writer) {
    const char* folder = std::getenv(kChildFolder);
    if (!folder) return;
    KeptHistory kept;
    kept.open(std::filesystem::path(folder) / "history.json", Language::English);
    std::vector<std::shared_ptr<const Settings>> settings;
    for (int i = 0; i < 5; ++i) {
        Settings s;
        s.output_directory = "/out/" + std::to_string(i);
        settings.push_back(std::make_shared<const Settings>(s));
    }
    for (std::uint64_t n = 0;; ++n) {
        HistoryEntry entry;
        entry.url = "https://k.example/" + std::to_string(n);
        entry.title = "title " + std::string(n % 300, 't') + "\nwith a line feed";
        entry.file = "/out/" + std::to_string(n) + ".mp4";
        entry.settings = settings[n % settings.size()];
        std::vector<HistoryId> dropped;
        kept.store.added(kept.history.add(std::move(entry), &dropped));
        for (const HistoryId id : dropped)
            kept.store.removed(id);
        if (n % 10 == 0 && kept.history.size() > 5) kept.remove(kept.history.entries()[3].id);
        kept.commit();
    }
}

std::uintmax_t size_of(const std::filesystem::path& file) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(file, unknown);
    return unknown ? 0 : size;
}

TEST(HistoryKill, TheFileReadsBackAfterAKillAtAnyMoment) {
    test::TempDir dir;
    const auto file = dir.path() / "history.json";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=HistoryKill.Writer";
    const std::string env = std::string(kChildFolder) + "=" + dir.path().string();
    std::vector<char*> child_env;
    for (char** e = environ; *e; ++e)
        child_env.push_back(*e);
    child_env.push_back(const_cast<char*>(env.c_str()));
    child_env.push_back(nullptr);
    std::size_t entries_before = 0;
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE(round);
        char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                        nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, child_env.data()), 0);
        // Killed once the file has grown by a different amount each round: mid-append,
        // mid-fresh-file, wherever that falls.
        const std::uintmax_t until = size_of(file) + 20'000u * static_cast<unsigned>(round * round);
        while (size_of(file) < until) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the writer ended by itself";
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        const LoadedHistory loaded = load_history(file);
        EXPECT_FALSE(loaded.bad_file);
        EXPECT_EQ(loaded.skipped, 0u);
        EXPECT_TRUE(loaded.whole);
        // The next run goes on from it, up to the bound, where the oldest make room.
        EXPECT_TRUE(loaded.history.size() > entries_before ||
                    loaded.history.size() == kMaxHistoryEntries)
            << loaded.history.size() << " after " << entries_before;
        entries_before = loaded.history.size();
        for (const HistoryEntry& entry : loaded.history.entries())
            ASSERT_TRUE(entry.settings && entry.settings->output_directory.starts_with("/out/"));
    }
}

}  // namespace
}  // namespace korvane
