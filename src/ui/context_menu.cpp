/*
 * Sizes and places the right-click menu from a fixed list of entry keys per target. Opening it
 * measures the translated entries with the current ImGui style and font, picks a corner within the
 * main viewport's work area and stores that in the ContextMenu with the target and selection.
 * Nothing is drawn here.
 */
#include "ui/context_menu.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "ui/widgets.h"

namespace korvane {

namespace {

// The number of keys sets the menu's height and their translations its width, so the estimate
// holds only while each list matches the entries drawn for its target.
constexpr std::array<std::string_view, 3> kFieldMenu{"copy", "cut", "paste"};
constexpr std::array<std::string_view, 2> kLogMenu{"copy", "copy_all"};
constexpr std::array<std::string_view, 1> kStatusMenu{"copy"};
constexpr std::array<std::string_view, 1> kRowMenu{"copy_report"};

// The width of the widest entry of a context menu, in the current language.
template <typename Keys>
float menu_button_width(const Keys& keys, Language language) {
    float widest = 0.0f;
    for (std::string_view key : keys)
        widest = std::max(widest, button_width(tr(language, key)));
    return widest;
}

// The menu's top-left corner: at the pointer, or flipped to the pointer's other side where
// the window's edge would cut it off.
template <typename Keys>
Point menu_position(ImVec2 pointer, const Keys& keys, Language language) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float n = static_cast<float>(keys.size());
    // Spacing lies only between entries: three of height 20 with spacing 4 and padding 8 give 60 +
    // 8 + 16 = 84.
    const ImVec2 size(menu_button_width(keys, language) + style.WindowPadding.x * 2.0f,
                      n * ImGui::GetFrameHeight() + (n - 1.0f) * style.ItemSpacing.y +
                          style.WindowPadding.y * 2.0f);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 min = viewport->WorkPos;
    const ImVec2 max(min.x + viewport->WorkSize.x, min.y + viewport->WorkSize.y);
    Point at{pointer.x, pointer.y};
    // In a work area from 0 to 800, a menu 100 wide at x = 780 would end at 880, so it opens at
    // 680. The max keeps its left edge inside when the flip would pass the near side.
    if (at.x + size.x > max.x) at.x = std::max(min.x, at.x - size.x);
    if (at.y + size.y > max.y) at.y = std::max(min.y, at.y - size.y);
    return at;
}

}  // namespace

void open_menu_at_pointer(ContextMenu& menu, ContextMenu::Target target,
                          std::optional<TextRange> selection, Language language) {
    const ImVec2 pointer = ImGui::GetMousePos();
    // A target without a test of its own gets the field menu. The chain in menu_entry_width must
    // pick the same lists, or position and entry width would disagree.
    menu.pos = target == ContextMenu::Target::Log ? menu_position(pointer, kLogMenu, language)
               : target == ContextMenu::Target::Status
                   ? menu_position(pointer, kStatusMenu, language)
               : target == ContextMenu::Target::Row ? menu_position(pointer, kRowMenu, language)
                                                    : menu_position(pointer, kFieldMenu, language);
    menu.target = target;
    menu.selection = selection;
}

float menu_entry_width(ContextMenu::Target target, Language language) {
    return target == ContextMenu::Target::Log      ? menu_button_width(kLogMenu, language)
           : target == ContextMenu::Target::Status ? menu_button_width(kStatusMenu, language)
           : target == ContextMenu::Target::Row    ? menu_button_width(kRowMenu, language)
                                                   : menu_button_width(kFieldMenu, language);
}

}  // namespace korvane
