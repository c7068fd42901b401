// SIGTERM, SIGHUP and SIGINT while the watch lives: told on the watch's thread, not fatal;
// their usual effect once it is dropped; one ignored at start stays ignored.
#include "platform/end_request.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane {
namespace {

struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    bool wait_for(int wanted) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= wanted; });
    }
};

void (*handler_of(int signal_number))(int) {
    struct sigaction now {};
    ::sigaction(signal_number, nullptr, &now);
    return now.sa_handler;
}

TEST(EndRequestWatch, EachSignalIsToldAndEndsNothing) {
    Told told;
    {
        EndRequestWatch watch([&told] {
            const std::lock_guard lock(told.mutex);
            ++told.count;
            told.changed.notify_all();
        });
        int expected = 0;
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
            ASSERT_EQ(::raise(signal_number), 0);
            EXPECT_TRUE(told.wait_for(++expected)) << signal_number;
        }
    }
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EQ(handler_of(signal_number), SIG_DFL) << "given back: " << signal_number;
}

TEST(EndRequestWatch, ASignalIgnoredAtStartStaysIgnored) {
    ::signal(SIGHUP, SIG_IGN);
    {
        const EndRequestWatch watch([] {});
        EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
        EXPECT_NE(handler_of(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace korvane
