/*
 * Fills a toolkit style with dark or light colours and tells from a style's colours which of the
 * two it holds. No flag keeps the choice: the bar and log colours are picked at each call from the
 * current style's window background.
 */
#include "ui/theme.h"

#include <algorithm>
#include <iterator>

namespace korvane {

bool theme_is_dark(ThemeChoice choice, ColourScheme system) {
    if (choice == ThemeChoice::Light) return false;
    if (choice == ThemeChoice::Dark) return true;
    return system != ColourScheme::Light;
}

// The toolkit's call writes the whole colour table, so korvane's own colours must be set after it.
void apply_theme(ImGuiStyle& style, bool dark) {
    if (dark) {
        ImGui::StyleColorsDark(&style);
        // The dark style's hovered and pressed blue is light enough that white reads at 3:1.
        const ImVec4 hovered(0.16f, 0.42f, 0.78f, 1.00f);
        const ImVec4 pressed(0.10f, 0.36f, 0.70f, 1.00f);
        style.Colors[ImGuiCol_ButtonHovered] = hovered;
        style.Colors[ImGuiCol_ButtonActive] = pressed;
        style.Colors[ImGuiCol_HeaderHovered] = hovered;
        style.Colors[ImGuiCol_HeaderActive] = pressed;
        return;
    }
    ImGui::StyleColorsLight(&style);
    // The light style's grey for disabled text reads at about 2.3:1 on its window.
    style.Colors[ImGuiCol_TextDisabled] = ImVec4(0.36f, 0.36f, 0.36f, 1.00f);
}

bool style_has_theme(const ImGuiStyle& style, bool dark) {
    ImGuiStyle wanted;
    apply_theme(wanted, dark);
    // Exact float comparison works because apply_theme sets the same constants each time; sizes
    // and spacing are not compared.
    return std::equal(std::begin(style.Colors), std::end(style.Colors), std::begin(wanted.Colors),
                      [](const ImVec4& a, const ImVec4& b) {
                          return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
                      });
}

bool style_is_dark(const ImGuiStyle& style) {
    const ImVec4& ground = style.Colors[ImGuiCol_WindowBg];
    // The weights add up to 1, so a grey gives its own value: 0.06 counts as dark, 0.94 does not.
    return 0.2126f * ground.x + 0.7152f * ground.y + 0.0722f * ground.z < 0.5f;
}

const BarColours& bar_colours() {
    return style_is_dark(ImGui::GetStyle()) ? kBarColours : kLightBarColours;
}

const LogColours& log_colours() {
    return style_is_dark(ImGui::GetStyle()) ? kLogColours : kLightLogColours;
}

}  // namespace korvane
