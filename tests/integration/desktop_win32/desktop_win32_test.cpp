// SetThreadExecutionState held and let go, and a notice in the notification area, as korvane's
// window thread makes them; under Wine, that nothing fails.
#include <gtest/gtest.h>

#include "platform/desktop_notice.h"
#include "platform/stay_awake.h"

namespace korvane {
namespace {

TEST(DesktopWin32, HoldsTheComputerAwakeAndLetsItGo) {
    StayAwake awake;
    awake.hold(true, "Downloads are running");
    EXPECT_TRUE(awake.holding());
    EXPECT_EQ(awake.take_error(), std::nullopt);
    awake.hold(false, "");
    EXPECT_FALSE(awake.holding());
    awake.hold(true, "Downloads are running");
    EXPECT_EQ(awake.take_error(), std::nullopt);
}

// The notice goes to the notification area; shown twice, the icon is changed, not doubled; the
// notifier's end takes its icon away.
TEST(DesktopWin32, ShowsANoticeWithoutFailing) {
    int clicks = 0;
    {
        DesktopNotifier notifier([&clicks] { ++clicks; });
        notifier.show("korvane", "Downloads finished: 2 done.");
        EXPECT_EQ(notifier.take_error(), std::nullopt);
        notifier.show("korvane", "ダウンロードが終わりました: 3 件完了。");
        EXPECT_EQ(notifier.take_error(), std::nullopt);
    }
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace korvane
