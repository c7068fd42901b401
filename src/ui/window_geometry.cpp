/*
 * Turns a saved place in points into a pixel rectangle on one of the monitors, and a pixel
 * rectangle back into points to save. The saved size is vetted first, then the saved position is
 * tried at the scale of each monitor; if the window lands on none, it is centred on the first. A
 * rectangle placed on a monitor goes through the same clamp last. No state is kept between calls.
 */
#include "ui/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Shared area in pixels, multiplied as long long because an area can exceed int. Rectangles that
// merely touch share 0.
long long overlap(const PixelRect& a, const ScreenArea& b) {
    const long long w = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Turns down NaN and infinity too, which lround could not convert to a meaningful number.
bool usable(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) < limit;
}

int to_pixels(float points, float scale) {
    return static_cast<int>(std::lround(points * scale));
}

// Shrinks the window to the work area and moves it inside, frame included.
PixelRect keep_inside(PixelRect rect, const ScreenArea& area, FrameExtents frame) {
    // The outer max keeps one pixel when the frame alone is wider than the area.
    rect.width = std::max(1, std::min(rect.width, area.width - frame.left - frame.right));
    rect.height = std::max(1, std::min(rect.height, area.height - frame.top - frame.bottom));
    const int min_x = area.x + frame.left;
    const int min_y = area.y + frame.top;
    // Needs the width already shrunk. The left and top limits win: on a 1920 wide area with 8
    // pixel borders, a 2000 wide window becomes 1904 and x becomes 8.
    rect.x = std::max(min_x, std::min(rect.x, area.x + area.width - frame.right - rect.width));
    rect.y = std::max(min_y, std::min(rect.y, area.y + area.height - frame.bottom - rect.height));
    return rect;
}

}  // namespace

std::optional<ScreenArea> monitor_of(const PixelRect& rect, std::span<const ScreenArea> monitors) {
    std::optional<ScreenArea> best;
    long long best_overlap = 0;
    for (const ScreenArea& monitor : monitors) {
        // Strictly greater, so the earlier monitor wins a tie and one without overlap is not
        // chosen.
        if (const long long o = overlap(rect, monitor); o > best_overlap) {
            best_overlap = o;
            best = monitor;
        }
    }
    return best;
}

PixelRect initial_window_rect(std::optional<std::array<float, 2>> saved_position,
                              std::optional<std::array<float, 2>> saved_size,
                              PointSize default_size, PointSize minimum,
                              std::span<const ScreenArea> monitors, FrameExtents frame) {
    constexpr float kLargest = 1e6f;  // points; anything beyond is not a window's size or place
    PointSize size = default_size;
    // Both halves must be real or the default stands whole; the minimum is applied to a saved
    // size, not to the default.
    if (saved_size && usable((*saved_size)[0], kLargest) && usable((*saved_size)[1], kLargest) &&
        (*saved_size)[0] > 0 && (*saved_size)[1] > 0)
        size = {std::max((*saved_size)[0], minimum.width),
                std::max((*saved_size)[1], minimum.height)};
    if (monitors.empty()) return {0, 0, to_pixels(size.width, 1.0f), to_pixels(size.height, 1.0f)};

    if (saved_position && usable((*saved_position)[0], kLargest) &&
        usable((*saved_position)[1], kLargest)) {
        // Each monitor reads the points with its own scale; the one that then holds most of the
        // window is where it was.
        std::optional<ScreenArea> best;
        PixelRect best_rect;
        long long best_overlap = 0;
        for (const ScreenArea& monitor : monitors) {
            // 1000 points is pixel 1000 at scale 1 but pixel 2000 at scale 2, so the candidates
            // differ.
            const PixelRect rect{to_pixels((*saved_position)[0], monitor.scale),
                                 to_pixels((*saved_position)[1], monitor.scale),
                                 to_pixels(size.width, monitor.scale),
                                 to_pixels(size.height, monitor.scale)};
            if (const long long o = overlap(rect, monitor); o > best_overlap) {
                best_overlap = o;
                best = monitor;
                best_rect = rect;
            }
        }
        if (best) return keep_inside(best_rect, *best, frame);
    }

    const ScreenArea& primary = monitors.front();
    PixelRect rect{0, 0, to_pixels(size.width, primary.scale),
                   to_pixels(size.height, primary.scale)};
    // The first clamp settles the size that centring needs; the second makes room for the frame.
    // With height 1000 and a 30 pixel title bar, a 970 high client area centres at y 15 and is
    // then moved to 30.
    rect = keep_inside(rect, primary, frame);
    rect.x = primary.x + (primary.width - rect.width) / 2;
    rect.y = primary.y + (primary.height - rect.height) / 2;
    return keep_inside(rect, primary, frame);
}

PointPlacement window_placement_in_points(const PixelRect& rect,
                                          std::span<const ScreenArea> monitors) {
    const std::optional<ScreenArea> monitor = monitor_of(rect, monitors);
    // Falls back to 1 off every monitor, and avoids dividing by a zero scale.
    const float scale = monitor && monitor->scale > 0 ? monitor->scale : 1.0f;
    return {{static_cast<float>(rect.x) / scale, static_cast<float>(rect.y) / scale},
            {static_cast<float>(rect.width) / scale, static_cast<float>(rect.height) / scale}};
}

}  // namespace korvane
