// Colours the window sets beside the toolkit's dark style, in one place so that a test can
// check them: the progress bar's text reads at WCAG contrast 4.5:1 or more over both its filled
// and its empty part.
#pragma once

#include <imgui.h>

namespace korvane {

struct BarColours {
    ImVec4 fill;   // the done part
    ImVec4 empty;  // the rest, opaque: the style's own is translucent over the window
    ImVec4 text;   // the figures drawn across both
};

inline const BarColours kBarColours{
    {0.11f, 0.37f, 0.64f, 1.00f},
    {0.10f, 0.15f, 0.23f, 1.00f},
    {1.00f, 1.00f, 1.00f, 1.00f},
};

// yt-dlp's ERROR and WARNING lines in the log, readable on its ground (the style's frame
// colour over its window colour).
struct LogColours {
    ImVec4 error;
    ImVec4 warning;
};

inline const LogColours kLogColours{
    {1.00f, 0.45f, 0.45f, 1.00f},
    {1.00f, 0.80f, 0.35f, 1.00f},
};

// Pushes the bar's colours for the next progress bar; pop with PopStyleColor(kBarColourCount).
inline constexpr int kBarColourCount = 3;
inline void push_bar_colours(const BarColours& colours = kBarColours) {
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, colours.fill);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colours.empty);
    ImGui::PushStyleColor(ImGuiCol_Text, colours.text);
}

}  // namespace korvane
