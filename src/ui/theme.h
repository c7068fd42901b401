// Colours the window sets beside the toolkit's dark and light styles, in one place so that a
// test can check them: text reads at WCAG contrast 4.5:1 or more on its ground in both, the
// progress bar's over both its filled and its empty part.
#pragma once

#include <imgui.h>

#include "platform/colour_scheme.h"
#include "settings/config.h"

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

// The same on the light style: dark figures over a light fill.
inline const BarColours kLightBarColours{
    {0.45f, 0.65f, 0.90f, 1.00f},
    {0.86f, 0.89f, 0.93f, 1.00f},
    {0.00f, 0.00f, 0.00f, 1.00f},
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

inline const LogColours kLightLogColours{
    {0.70f, 0.00f, 0.00f, 1.00f},
    {0.55f, 0.35f, 0.00f, 1.00f},
};

// Whether the choice comes to dark colours: as chosen, else as the system prefers; a system
// that prefers neither gets the dark ones, korvane's own.
bool theme_is_dark(ThemeChoice choice, ColourScheme system);
// The toolkit's dark or light colours with korvane's own beside them.
void apply_theme(ImGuiStyle& style, bool dark);
// Whether style's colours are those apply_theme gives.
bool style_has_theme(const ImGuiStyle& style, bool dark);
// Whether style holds the dark colours (its window is darker than mid grey).
bool style_is_dark(const ImGuiStyle& style);
// The bar's and the log's colours for the current style.
const BarColours& bar_colours();
const LogColours& log_colours();

// Pushes the bar's colours for the next progress bar; pop with PopStyleColor(kBarColourCount).
inline constexpr int kBarColourCount = 3;
inline void push_bar_colours(const BarColours& colours = bar_colours()) {
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, colours.fill);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colours.empty);
    ImGui::PushStyleColor(ImGuiCol_Text, colours.text);
}

}  // namespace korvane
