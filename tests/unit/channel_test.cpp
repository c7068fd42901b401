/*
 * Tests a channel with many senders and one receiver, whose ends decide its state by their
 * lifetime. Values are queued by send and taken by try_recv, and an optional callback wakes the
 * reader.
 */
#include "common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(Channel, EmptyThenDisconnected) {
    auto [tx, rx] = make_channel<int>();
    RecvState state{};
    EXPECT_EQ(rx.try_recv(state), std::nullopt);
    EXPECT_EQ(state, RecvState::Empty);
    {
        // Both senders in this block end with it, and tx has been moved from, so no sender remains
        // afterwards.
        auto copy = tx;  // copies are senders too
        EXPECT_TRUE(copy.send(1));
        auto moved = std::move(tx);
        EXPECT_TRUE(moved.send(2));
    }
    // Values sent before the senders left are still delivered.
    EXPECT_EQ(rx.try_recv(state), 1);
    EXPECT_EQ(rx.try_recv(state), 2);
    EXPECT_EQ(rx.try_recv(state), std::nullopt);
    EXPECT_EQ(state, RecvState::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_TRUE(tx.send("kept"));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("dropped"));
}

TEST(Channel, WakesOncePerBurstAndWhenTheLastSenderLeaves) {
    std::atomic<int> wakes{0};
    auto [tx, rx] = make_channel<int>([&] { ++wakes; });
    tx.send(1);
    tx.send(2);
    // The second send finds the wake already used and stays silent until rearm_wake.
    EXPECT_EQ(wakes, 1);
    // Re-arming comes before emptying the queue. In the other order, a value sent between the two
    // steps would cause no wake and could lie unread.
    rx.rearm_wake();
    while (rx.try_recv()) {
    }
    tx.send(3);
    EXPECT_EQ(wakes, 2);
    rx.rearm_wake();
    { auto last = std::move(tx); }
    EXPECT_EQ(wakes, 3);
}

TEST(Channel, ManySendersKeepEachSendersOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([sender = tx, t]() mutable {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(sender.send({t, i}));
        });
    }
    { auto drop = std::move(tx); }

    // The next number expected from each sender. Values of different threads may mix, but each
    // thread's own must come as 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    int received = 0;
    RecvState state = RecvState::Empty;
    // Disconnected is reported once the queue is empty and the senders are gone, so leaving here
    // loses no value: 8 * 20000 = 160000 arrive.
    while (state != RecvState::Disconnected) {
        while (auto value = rx.try_recv(state)) {
            ASSERT_EQ(value->second, next[value->first]++);
            ++received;
        }
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(received, kThreads * kPerThread);
}

}  // namespace
}  // namespace korvane
