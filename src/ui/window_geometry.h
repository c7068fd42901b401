// Where the window opens and what of its place is remembered: pure arithmetic over the
// monitors' work areas, so that it can be tested without a screen.
#pragma once

#include <array>
#include <optional>
#include <span>

namespace korvane {

// A monitor's work area (the screen without task bars) in pixels, and its content scale
// (pixels per point).
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    float scale = 1.0f;
};

// A rectangle in pixels: for the window, its client area.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The decorations around the client area, in pixels.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct PointSize {
    float width = 0, height = 0;
};

// The smallest window, in points, in which every control of both languages is reachable (the
// options and the rows scroll).
inline constexpr PointSize kMinimumWindowSize{560.0f, 420.0f};

// The client area the window opens with. A saved size (points) is used when it is a real size,
// no smaller than minimum; a saved position (points) when the window then lies on one of the
// monitors, else the window is centred on the first monitor, the primary one. Either way the
// window, frame included, is kept inside that monitor's work area, shrunk if it must be.
PixelRect initial_window_rect(std::optional<std::array<float, 2>> saved_position,
                              std::optional<std::array<float, 2>> saved_size,
                              PointSize default_size, PointSize minimum,
                              std::span<const ScreenArea> monitors, FrameExtents frame);

// The monitor that holds most of rect; nullopt when it lies on none.
std::optional<ScreenArea> monitor_of(const PixelRect& rect, std::span<const ScreenArea> monitors);

// The position and size to remember, in points of the monitor that holds the window.
struct PointPlacement {
    std::array<float, 2> position{};
    std::array<float, 2> size{};
};
PointPlacement window_placement_in_points(const PixelRect& rect,
                                          std::span<const ScreenArea> monitors);

}  // namespace korvane
