/*
 * Clamps the fraction, formats it with its last digit cut rather than rounded, and joins it to
 * whichever other parts are non-empty, so a separator stands just between two parts.
 */
#include "app/progress_bar_text.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";  // a middle dot between spaces

// Tenths of a percent, never rounded up to a whole 100% before the end.
std::string percent_text(float fraction) {
    if (fraction >= 1.0f) return "100%";
    // Flooring turns 0.3729 into 372 tenths, "37.2%"; the 0.01 lifts products that float rounding
    // leaves just under a whole tenth.
    const auto tenths = static_cast<int>(std::floor(fraction * 1000.0f + 0.01f));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

std::string progress_bar_text(float fraction, bool running, std::string_view speed,
                              std::string_view eta, std::string_view eta_label,
                              std::string_view item) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (!running) return fraction > 0.0f ? percent_text(fraction) : std::string();
    // With a speed or time left known, a zero fraction still shows as "0.0%".
    if (fraction == 0.0f && speed.empty() && eta.empty()) return std::string(item);
    std::string text(item);
    if (!text.empty()) text.append(kSeparator);
    text.append(percent_text(fraction));
    if (!speed.empty()) text.append(kSeparator).append(speed);
    if (!eta.empty()) text.append(kSeparator).append(eta_label).append(" ").append(eta);
    return text;
}

}  // namespace korvane
