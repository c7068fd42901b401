// One korvane per program folder, between real processes: a probe process claims the folder
// the program's way while this test holds it, or holds it while this test claims.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// What requests reached the holder, for a test to wait on.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<InstanceRequest> requests;

    // Generous: the bound only ends a test that would otherwise hang.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(60),
                                [&] { return requests.size() >= count; });
    }
};

InstanceLock claim(const std::filesystem::path& folder) {
    auto claimed = claim_program_folder(folder);
    EXPECT_TRUE(claimed) << claimed.error();
    EXPECT_TRUE(claimed && *claimed) << "the folder's lock is held";
    return std::move(**claimed);
}

void listen(InstanceLock& lock, Received& received) {
    lock.listen([&received](InstanceRequest request) {
        const std::lock_guard guard(received.mutex);
        received.requests.push_back(std::move(request));
        received.arrived.notify_all();
    });
}

std::expected<ChildProcess, std::string> start_probe(std::vector<std::string> args) {
    return ChildProcess::start(executable_dir().value() / KORVANE_INSTANCE_PROBE, args);
}

// Reads the probe's output (both streams) until it holds until, or to its end when until is
// empty.
std::string read_output(OutputPipes& output, std::string_view until = {}) {
    std::string text;
    std::array<char, 4096> buffer;
    while (until.empty() || text.find(until) == std::string::npos) {
        const std::size_t got = output.read(buffer).size;
        if (got == 0) break;
        for (const char c : std::string_view(buffer.data(), got))
            if (c != '\r') text += c;  // a Windows program's text output ends lines in CR LF
    }
    return text;
}

struct ProbeRun {
    std::string output;
    ExitStatus status;
};

ProbeRun run_probe(std::vector<std::string> args) {
    auto child = start_probe(std::move(args));
    EXPECT_TRUE(child) << child.error();
    if (!child) return {};
    auto output = child->take_output();
    ProbeRun run{read_output(*output), {}};
    auto status = child->wait();
    EXPECT_TRUE(status) << status.error();
    if (status) run.status = *status;
    return run;
}

TEST(SingleInstance, ASecondProcessIsToldTheFolderIsHeldAndTheFirstGetsItsLinks) {
    test::TempDir dir;
    InstanceLock lock = claim(dir.path());
    Received received;
    listen(lock, received);

    const ProbeRun run = run_probe(
        {"claim", dir.path().string(), "https://example.com/a", "https://example.com/b c"});
    EXPECT_EQ(run.output, "held sent\n");
    EXPECT_EQ(run.status.text, "exit code: 3");
    ASSERT_TRUE(received.wait_for(1));
    const std::lock_guard guard(received.mutex);
    ASSERT_EQ(received.requests.size(), 1u);
    EXPECT_EQ(received.requests[0].links,
              (std::vector<std::string>{"https://example.com/a", "https://example.com/b c"}));
}

TEST(SingleInstance, OneFolderByAnotherSpellingIsTheSameFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    InstanceLock lock = claim(dir.path());
    Received received;
    listen(lock, received);
    const ProbeRun run = run_probe({"claim", (dir.path() / "sub" / "..").string()});
    EXPECT_EQ(run.output, "held sent\n");
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_TRUE(received.requests[0].links.empty());  // only "to the front"
}

TEST(SingleInstance, AnotherFolderIsFree) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "two");
    InstanceLock lock = claim(dir / "one");
    const ProbeRun run = run_probe({"claim", (dir / "two").string()});
    EXPECT_EQ(run.output, "ours\n");
    EXPECT_EQ(run.status.text, "exit code: 0");
}

TEST(SingleInstance, TheLockGoesWithItsHolderEvenWhenKilled) {
    test::TempDir dir;
    auto holder = start_probe({"hold", dir.path().string()});
    ASSERT_TRUE(holder) << holder.error();
    auto output = holder->take_output();
    ASSERT_EQ(read_output(*output, "ours\n"), "ours\n");

    auto claimed = claim_program_folder(dir.path());
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_FALSE(*claimed) << "taken while another process holds it";
    // The holder answers: it is woken with the request.
    ASSERT_TRUE(send_to_running_instance(dir.path(), InstanceRequest{{"x"}}));
    EXPECT_EQ(read_output(*output, "request 1\n"), "request 1\n");

    holder->end_process();  // as a crash would end it
    ASSERT_TRUE(holder->wait());
    InstanceLock lock = claim(dir.path());  // nothing stale is left
    EXPECT_FALSE(send_to_running_instance(dir.path() / "elsewhere", {}));
}

TEST(SingleInstance, ASecondClaimInTheSameProcessIsRefusedUntilTheFirstIsDropped) {
    test::TempDir dir;
    {
        InstanceLock lock = claim(dir.path());
        auto again = claim_program_folder(dir.path());
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(*again);
    }
    InstanceLock lock = claim(dir.path());
}

// A holder that never answers (not listening yet, or stuck) does not hold the later start:
// it gives up after the exchange's time, and says korvane runs.
TEST(SingleInstance, AHolderThatDoesNotAnswerLetsTheLaterStartGo) {
    test::TempDir dir;
    InstanceLock lock = claim(dir.path());  // never listens
    const ProbeRun run = run_probe({"claim", dir.path().string()});
    EXPECT_TRUE(run.output.starts_with("held unreached: ")) << run.output;
    EXPECT_EQ(run.status.text, "exit code: 3");
}

TEST(SingleInstance, ASenderWithNoHolderIsToldSo) {
    test::TempDir dir;
    EXPECT_FALSE(send_to_running_instance(dir.path(), {}));
}

}  // namespace
}  // namespace korvane
