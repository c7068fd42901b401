#include "ui/theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

// WCAG 2's relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(const ImVec4& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.x) + 0.7152 * linear(c.y) + 0.0722 * linear(c.z);
}

double contrast(const ImVec4& a, const ImVec4& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Theme, WcagFormulaAgreesWithKnownRatios) {
    EXPECT_NEAR(contrast({1, 1, 1, 1}, {0, 0, 0, 1}), 21.0, 1e-9);
    EXPECT_NEAR(contrast({1, 1, 1, 1}, {1, 1, 1, 1}), 1.0, 1e-9);
    // White on the toolkit's own bar fill, which this theme replaces: about 1.9:1.
    EXPECT_NEAR(contrast({1, 1, 1, 1}, {0.90f, 0.70f, 0.00f, 1}), 1.9, 0.1);
}

// The bar's text reads over its filled part and its empty part alike, and the two parts
// differ enough to tell where the fill ends. The colours are opaque, so what is drawn is
// what is computed here.
TEST(Theme, BarTextReadsOverBothParts) {
    const BarColours& bar = kBarColours;
    for (const ImVec4& c : {bar.fill, bar.empty, bar.text})
        EXPECT_EQ(c.w, 1.0f);
    EXPECT_GE(contrast(bar.text, bar.fill), 4.5);
    EXPECT_GE(contrast(bar.text, bar.empty), 4.5);
    EXPECT_GE(contrast(bar.fill, bar.empty), 1.5);
}

// ERROR and WARNING lines stand out from plain ones and from each other, and read on the
// log's ground: the toolkit's dark frame colour drawn over its window colour.
TEST(Theme, LogLinesOfEachKindReadOnTheLogsGround) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    const ImVec4 frame = style.Colors[ImGuiCol_FrameBg];
    const ImVec4 window = style.Colors[ImGuiCol_WindowBg];
    const ImVec4 ground{frame.x * frame.w + window.x * (1 - frame.w),
                        frame.y * frame.w + window.y * (1 - frame.w),
                        frame.z * frame.w + window.z * (1 - frame.w), 1.0f};
    const ImVec4 plain = style.Colors[ImGuiCol_Text];
    for (const ImVec4& c : {kLogColours.error, kLogColours.warning}) {
        EXPECT_GE(contrast(c, ground), 4.5);
        EXPECT_NE(luminance(c), luminance(plain));
    }
    EXPECT_GE(contrast(plain, ground), 4.5);
    EXPECT_FALSE(kLogColours.error.x == kLogColours.warning.x &&
                 kLogColours.error.y == kLogColours.warning.y &&
                 kLogColours.error.z == kLogColours.warning.z);
}

}  // namespace
}  // namespace korvane
