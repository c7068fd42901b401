/*
 * Checks the one line of text that goes with a progress bar. progress_bar_text takes a fraction,
 * whether a download runs, the speed and time left as ready-made texts, the label for the time
 * left and, if given, the name of a list item. It joins the parts that are known with a middle dot
 * and leaves out the others without a stray separator.
 */
#include "app/progress_bar_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ProgressBarText, FiguresWhileRunningPercentageAfterwardsNothingWhenIdle) {
    struct Case {
        float fraction;
        bool running;
        const char* speed;
        const char* eta;
        const char* text;
    };
    // The percentage is cut to one decimal, not rounded: 0.9999 is 99.99%, which rounding would
    // show as 100.0%. From 1 upwards it is a plain "100%", so 1.7 gives that too. A fraction of
    // zero or less counts as unknown, unless a running download has a speed to show, which brings
    // out "0.0%".
    for (const Case& c : {
             Case{0.372f, true, "2.10MiB/s", "00:15", "37.2% · 2.10MiB/s · ETA 00:15"},
             Case{0.372f, true, "", "", "37.2%"},
             Case{0.372f, true, "2.10MiB/s", "", "37.2% · 2.10MiB/s"},
             Case{0.372f, true, "", "01:02:03", "37.2% · ETA 01:02:03"},
             Case{0.0f, true, "", "", ""},  // nothing known yet
             Case{0.0f, true, "1.00KiB/s", "", "0.0% · 1.00KiB/s"},
             Case{0.0f, false, "", "", ""},  // idle: no "0%"
             Case{0.0f, false, "1.00KiB/s", "00:01", ""},
             Case{0.426f, false, "1.00KiB/s", "00:01", "42.6%"},  // ended: the percentage
             Case{1.0f, false, "", "", "100%"},
             Case{1.0f, true, "5.00MiB/s", "00:00", "100% · 5.00MiB/s · ETA 00:00"},
             Case{0.9999f, true, "", "", "99.9%"},  // not 100% before the end
             Case{0.001f, true, "", "", "0.1%"},
             Case{0.5f, true, "", "", "50.0%"},
             Case{1.7f, false, "", "", "100%"},
             Case{-0.2f, true, "", "", ""},
         }) {
        EXPECT_EQ(progress_bar_text(c.fraction, c.running, c.speed, c.eta, "ETA"), c.text)
            << c.fraction << " " << c.running << " " << c.speed << " " << c.eta;
    }
    // The label comes from the caller, so a translated one takes the same place before the time.
    EXPECT_EQ(progress_bar_text(0.5f, true, "", "00:10", "残り"), "50.0% · 残り 00:10");
}

// An item of a list is named first while it downloads, also before its first figure.
TEST(ProgressBarText, ItemOfAListFirst) {
    const std::string item = "item 3 of 20";
    EXPECT_EQ(progress_bar_text(0.372f, true, "2.10MiB/s", "00:15", "ETA", item),
              "item 3 of 20 · 37.2% · 2.10MiB/s · ETA 00:15");
    // The item's name does not bring out a percentage of zero as a speed does.
    EXPECT_EQ(progress_bar_text(0.0f, true, "", "", "ETA", item), "item 3 of 20");
    EXPECT_EQ(progress_bar_text(0.5f, true, "", "", "ETA", item), "item 3 of 20 · 50.0%");
    // Once the download stops, the item's name goes the same way as the speed and the time left.
    EXPECT_EQ(progress_bar_text(0.5f, false, "", "", "ETA", item), "50.0%");
    EXPECT_EQ(progress_bar_text(0.0f, false, "", "", "ETA", item), "");
    EXPECT_EQ(progress_bar_text(0.25f, true, "", "00:03", "残り", "20 件中 3 件目"),
              "20 件中 3 件目 · 25.0% · 残り 00:03");
}

}  // namespace
}  // namespace korvane
