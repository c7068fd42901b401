// The notification service and the login manager's inhibitor, as korvane reaches them over
// D-Bus, against stand-ins on a bus the test starts with dbus-daemon (its address given to
// both services through DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_notice.h"
#include "platform/stay_awake.h"
#include "support/temp_dir.h"

extern char** environ;

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Waits for condition, looking again every few milliseconds; false past a deadline far beyond
// what any machine takes.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

pid_t spawn(const std::vector<std::string>& args, int out_fd = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A bus of the test's own with the stand-ins on it, and both bus addresses pointing to it.
class DesktopBus : public testing::Test {
  protected:
    void start(bool click) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        daemon_ =
            spawn({KORVANE_DBUS_DAEMON, "--session", "--nofork", "--print-address=1"}, ends[1]);
        close(ends[1]);
        ASSERT_GT(daemon_, 0);
        std::string address;
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n')
            address.push_back(c);
        close(ends[0]);
        ASSERT_FALSE(address.empty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        std::vector<std::string> args{KORVANE_BUS_STAND_IN, record_file().string()};
        if (click) args.emplace_back("--click");
        stand_in_ = spawn(args);
        ASSERT_GT(stand_in_, 0);
        ASSERT_TRUE(eventually([&] { return records().size() == 1; }));
        ASSERT_EQ(records()[0], "ready");
    }
    void TearDown() override {
        stop(stand_in_);
        stop(daemon_);
    }
    std::filesystem::path record_file() const { return dir_ / "calls.txt"; }
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::string text = test::read_file(record_file());
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    test::TempDir dir_;
    pid_t daemon_ = -1;
    pid_t stand_in_ = -1;
};

// The notice goes out with its title and text and a default action; the service's click on it
// reaches korvane, which brings the window to the front with it.
TEST_F(DesktopBus, NoticeIsShownAndItsClickComesBack) {
    start(/*click=*/true);
    std::atomic<int> clicks{0};
    {
        DesktopNotifier notifier([&clicks] { ++clicks; });
        notifier.show("korvane", "ダウンロードが終わりました: 3 件完了。");
        ASSERT_TRUE(eventually([&] { return records().size() == 2; }));
        EXPECT_EQ(records()[1],
                  "Notify app=korvane summary=korvane body=ダウンロードが終わりました: 3 "
                  "件完了。 actions=default,korvane");
        ASSERT_TRUE(eventually([&] { return clicks.load() == 1; }));
        EXPECT_EQ(notifier.take_error(), std::nullopt);
    }
    EXPECT_EQ(clicks.load(), 1);
}

// The computer is held awake by the inhibitor's descriptor from the first hold to the release,
// once however often it is asked; a second stretch of downloads takes a new one, and the end of
// the program releases what it holds.
TEST_F(DesktopBus, InhibitorIsHeldWhileDownloadsRunAndClosedAtIdle) {
    start(/*click=*/false);
    const std::string inhibit =
        "Inhibit what=sleep:idle who=korvane why=Downloads are running mode=block";
    {
        StayAwake awake;
        awake.hold(true, "Downloads are running");
        awake.hold(true, "Downloads are running");
        ASSERT_TRUE(eventually([&] { return records().size() == 2; }));
        EXPECT_EQ(records()[1], inhibit);
        awake.hold(false, "");
        ASSERT_TRUE(eventually([&] { return records().size() == 3; }));
        EXPECT_EQ(records()[2], "released");
        awake.hold(true, "Downloads are running");
        ASSERT_TRUE(eventually([&] { return records().size() == 4; }));
        EXPECT_EQ(records()[3], inhibit);
        EXPECT_EQ(awake.take_error(), std::nullopt);
    }
    ASSERT_TRUE(eventually([&] { return records().size() == 5; }));
    EXPECT_EQ(records()[4], "released");
}

// Without a service on the bus, or without a bus, each says why, for the log.
TEST_F(DesktopBus, MissingServicesSayWhy) {
    start(/*click=*/false);
    stop(std::exchange(stand_in_, -1));
    DesktopNotifier notifier([] {});
    notifier.show("korvane", "text");
    std::optional<std::string> notice_error;
    ASSERT_TRUE(eventually([&] { return (notice_error = notifier.take_error()).has_value(); }));
    EXPECT_NE(notice_error->find("org.freedesktop.Notifications"), std::string::npos)
        << *notice_error;

    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    StayAwake awake;
    awake.hold(true, "Downloads are running");
    std::optional<std::string> awake_error;
    ASSERT_TRUE(eventually([&] { return (awake_error = awake.take_error()).has_value(); }));
    EXPECT_FALSE(awake_error->empty());
}

}  // namespace
}  // namespace korvane
