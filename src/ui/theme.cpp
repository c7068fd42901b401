#include "ui/theme.h"

namespace korvane {

bool theme_is_dark(ThemeChoice choice, ColourScheme system) {
    if (choice == ThemeChoice::Light) return false;
    if (choice == ThemeChoice::Dark) return true;
    return system != ColourScheme::Light;
}

void apply_theme(ImGuiStyle& style, bool dark) {
    if (dark) {
        ImGui::StyleColorsDark(&style);
        return;
    }
    ImGui::StyleColorsLight(&style);
    // The light style's grey for disabled text reads at about 2.3:1 on its window.
    style.Colors[ImGuiCol_TextDisabled] = ImVec4(0.36f, 0.36f, 0.36f, 1.00f);
}

bool style_is_dark(const ImGuiStyle& style) {
    const ImVec4& ground = style.Colors[ImGuiCol_WindowBg];
    return 0.2126f * ground.x + 0.7152f * ground.y + 0.0722f * ground.z < 0.5f;
}

const BarColours& bar_colours() {
    return style_is_dark(ImGui::GetStyle()) ? kBarColours : kLightBarColours;
}

const LogColours& log_colours() {
    return style_is_dark(ImGui::GetStyle()) ? kLogColours : kLightLogColours;
}

}  // namespace korvane
