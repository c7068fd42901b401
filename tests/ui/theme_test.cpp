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

ImVec4 over(const ImVec4& top, const ImVec4& ground) {
    return {top.x * top.w + ground.x * (1 - top.w), top.y * top.w + ground.y * (1 - top.w),
            top.z * top.w + ground.z * (1 - top.w), 1.0f};
}

// Both styles as korvane sets them: text, disabled text and the log's kinds of line read at
// 4.5:1 or more on the window, on a field and on a button; the bar's figures over both parts.
TEST(Theme, TextReadsOnItsGroundInBothStyles) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ImGuiStyle style;
        apply_theme(style, dark);
        EXPECT_EQ(style_is_dark(style), dark);
        const ImVec4 window = style.Colors[ImGuiCol_WindowBg];
        const ImVec4 field = over(style.Colors[ImGuiCol_FrameBg], window);
        const ImVec4 popup = style.Colors[ImGuiCol_PopupBg];
        for (const ImGuiCol ground :
             {ImGuiCol_WindowBg, ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_ButtonHovered,
              ImGuiCol_ButtonActive, ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive,
              ImGuiCol_FrameBgHovered})
            for (const ImVec4& under : {window, popup})
                EXPECT_GE(contrast(style.Colors[ImGuiCol_Text], over(style.Colors[ground], under)),
                          4.5)
                    << ground;
        EXPECT_GE(contrast(style.Colors[ImGuiCol_TextDisabled], window), 4.5);
        const LogColours& log = dark ? kLogColours : kLightLogColours;
        for (const ImVec4& c : {log.error, log.warning})
            EXPECT_GE(contrast(c, field), 4.5);
        const BarColours& bar = dark ? kBarColours : kLightBarColours;
        EXPECT_GE(contrast(bar.text, bar.fill), 4.5);
        EXPECT_GE(contrast(bar.text, bar.empty), 4.5);
        EXPECT_GE(contrast(bar.fill, bar.empty), 1.5);
    }
}

}  // namespace
}  // namespace korvane
