/*
 * Checks how a saved window place, held in points, becomes a pixel rectangle on the monitors at
 * hand, and how a pixel rectangle goes back to points. The table of cases feeds one parameterised
 * test for the first direction. The WindowPlacement tests cover the reverse, then chain both to
 * show that nothing shifts between a save and the next start.
 */
#include "ui/window_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace korvane {
namespace {

using Pair = std::optional<std::array<float, 2>>;

// In points, so on a monitor of scale 2 this becomes 1320 by 1080 pixels.
constexpr PointSize kDefault{660, 540};
constexpr PointSize kMinimum{560, 420};
const std::vector<ScreenArea> kOneScreen{{0, 0, 1280, 800, 1.0f}};
// The primary screen first; a second one to its left at twice the scale.
const std::vector<ScreenArea> kTwoScreens{{0, 0, 1920, 1050, 1.0f}, {-2560, 0, 2560, 1400, 2.0f}};

struct PlaceCase {
    const char* name;
    // In points; an empty pair stands for nothing saved, which is not the same as a saved {0, 0}.
    Pair position;
    Pair size;
    std::vector<ScreenArea> monitors;
    FrameExtents frame;
    // In pixels, without the frame: with extents {4, 30, 4, 4}, a window saved at {0, 0} is
    // expected at {4, 30}.
    PixelRect expected;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class InitialWindowRect : public testing::TestWithParam<PlaceCase> {};

TEST_P(InitialWindowRect, Places) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(initial_window_rect(c.position, c.size, kDefault, kMinimum, c.monitors, c.frame),
              c.expected);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Centring gives (1280 - 660) / 2 = 310 and (800 - 540) / 2 = 130. A window partly off moves just
// far enough to fit: 1280 - 660 = 620 and 800 - 540 = 260. One bad number drops its whole pair, so
// the 5 beside NaN and the 600 beside infinity go unused. The work area wins over the minimum: at
// scale 2 the minimum height is 840 pixels, yet 800 is expected. Case names become test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialWindowRect,
    testing::Values(
        PlaceCase{"nothing_saved_is_centred", {}, {}, kOneScreen, {}, {310, 130, 660, 540}},
        PlaceCase{"saved_place_is_used",
                  Pair{{100, 80}},
                  Pair{{800, 600}},
                  kOneScreen,
                  {},
                  {100, 80, 800, 600}},
        PlaceCase{"size_without_place_is_centred",
                  {},
                  Pair{{800, 600}},
                  kOneScreen,
                  {},
                  {240, 100, 800, 600}},
        PlaceCase{"off_every_monitor_is_centred",
                  Pair{{5000, -3000}},
                  {},
                  kOneScreen,
                  {},
                  {310, 130, 660, 540}},
        PlaceCase{
            "partly_off_is_moved_on", Pair{{1000, 600}}, {}, kOneScreen, {}, {620, 260, 660, 540}},
        PlaceCase{"frame_stays_on_the_screen",
                  Pair{{0, 0}},
                  {},
                  kOneScreen,
                  {4, 30, 4, 4},
                  {4, 30, 660, 540}},
        PlaceCase{"too_small_grows_to_the_minimum",
                  Pair{{10, 10}},
                  Pair{{100, 80}},
                  kOneScreen,
                  {},
                  {10, 10, 560, 420}},
        PlaceCase{"larger_than_the_screen_shrinks",
                  Pair{{0, 0}},
                  Pair{{3000, 2000}},
                  kOneScreen,
                  {},
                  {0, 0, 1280, 800}},
        PlaceCase{"not_finite_is_ignored",
                  Pair{{kNaN, 5}},
                  Pair{{kInf, 600}},
                  kOneScreen,
                  {},
                  {310, 130, 660, 540}},
        PlaceCase{"negative_size_is_ignored",
                  {},
                  Pair{{-660, 540}},
                  kOneScreen,
                  {},
                  {310, 130, 660, 540}},
        PlaceCase{"high_scale_fits_the_work_area",
                  {},
                  {},
                  {{0, 0, 1280, 800, 2.0f}},
                  {},
                  {0, 0, 1280, 800}},
        PlaceCase{"second_monitor_reads_its_own_scale",
                  Pair{{-1200, 100}},
                  {},
                  kTwoScreens,
                  {},
                  {-2400, 200, 1320, 1080}},
        PlaceCase{"no_monitor_keeps_the_size", Pair{{5, 5}}, {}, {}, {}, {0, 0, 660, 540}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlacement, InPointsOfTheMonitorThatHoldsTheWindow) {
    const PointPlacement on_primary = window_placement_in_points({100, 80, 800, 600}, kTwoScreens);
    EXPECT_EQ(on_primary.position, (std::array<float, 2>{100, 80}));
    EXPECT_EQ(on_primary.size, (std::array<float, 2>{800, 600}));
    // The left screen's scale of 2 halves position and size alike: -2400 becomes -1200, and 1320
    // becomes 660.
    const PointPlacement on_second =
        window_placement_in_points({-2400, 200, 1320, 1080}, kTwoScreens);
    EXPECT_EQ(on_second.position, (std::array<float, 2>{-1200, 100}));
    EXPECT_EQ(on_second.size, (std::array<float, 2>{660, 540}));
}

TEST(WindowPlacement, SavedAndRestoredIsTheSamePlace) {
    // Chosen so that no rule alters it on the way back: it lies wholly on the left screen, and its
    // 700 by 500 points exceed the minimum.
    const PixelRect rect{-2000, 300, 1400, 1000};
    const PointPlacement saved = window_placement_in_points(rect, kTwoScreens);
    EXPECT_EQ(initial_window_rect(saved.position, saved.size, kDefault, kMinimum, kTwoScreens, {}),
              rect);
}

}  // namespace
}  // namespace korvane
