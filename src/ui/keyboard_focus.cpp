#include "ui/keyboard_focus.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace korvane {

namespace {

bool key_pressed(ImGuiKey key) {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false);
}

// The control that has the keyboard or the focus frame, by the toolkit's ids.
std::optional<std::size_t> focused_index(const FocusRing& ring) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (std::size_t i = 0; i < ring.last.size(); ++i)
        if ((g.ActiveId != 0 && ring.last[i].id == g.ActiveId) ||
            (g.ActiveId == 0 && ring.last[i].id == g.NavId))
            return i;
    return std::nullopt;
}

bool any_popup_open() {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

}  // namespace

void begin_focus_frame(FocusRing& ring) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.IO.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ring.drawing.clear();
    if (!ring.started) {
        ring.started = true;
        ring.want = Control::Url;  // typing at once goes into the URL field
    }
    if (ring.last.empty()) return;

    // Tab and Shift+Tab over every control; the toolkit's own would stop at fields only.
    if (key_pressed(ImGuiKey_Tab) && !g.IO.KeyCtrl && !g.IO.KeyAlt && !any_popup_open()) {
        if (g.NavMoveScoringItems && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing))
            ImGui::NavMoveRequestCancel();
        const std::size_t n = ring.last.size();
        const std::optional<std::size_t> at = focused_index(ring);
        std::size_t next = 0;
        if (g.IO.KeyShift)
            next = at ? (*at + n - 1) % n : n - 1;
        else
            next = at ? (*at + 1) % n : 0;
        ring.want = ring.last[next].control;
        return;
    }

    const std::optional<std::size_t> at = focused_index(ring);
    // Alt+Down opens the focused list, as a press would; the arrow moves nothing else.
    if (g.IO.KeyAlt && key_pressed(ImGuiKey_DownArrow) && at && !ring.last[*at].field &&
        g.ActiveId == 0) {
        if (g.NavMoveScoringItems) ImGui::NavMoveRequestCancel();
        ImGui::ActivateItem(ring.last[*at].id);
        return;
    }
    // Enter presses the focused button or list entry (Space does so by itself).
    if ((key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) && g.ActiveId == 0 &&
        g.NavId != 0 && !g.NavDisableHighlight && !(at && ring.last[*at].field))
        ImGui::ActivateItem(g.NavId);
}

void before_field(FocusRing& ring, Control control) {
    if (ring.want != control) return;
    ring.want.reset();
    ImGui::SetKeyboardFocusHere();
}

void focus_control(FocusRing& ring, Control control, const char* label, bool disabled) {
    if (disabled) {
        if (ring.want == control) ring.want.reset();  // nothing to focus: it stays where it was
        return;
    }
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetID(label);
    ring.drawing.push_back({control, id, false});
    if (ring.want != control) return;
    ring.want.reset();
    if (g.ActiveId != 0) ImGui::ClearActiveID();  // a field that had the keyboard lets it go
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    g.NavDisableHighlight = false;  // the focus frame shows
    g.NavDisableMouseHover = true;
}

void after_field(FocusRing& ring, Control control) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ring.drawing.push_back({control, g.LastItemData.ID, true});
    // A click on the field while a list is open: the list closes and the field takes the
    // keyboard next, instead of the toolkit dropping the click with the list.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && any_popup_open() &&
        g.HoveredWindow == ImGui::GetCurrentWindow() &&
        ImGui::IsMouseHoveringRect(g.LastItemData.Rect.Min, g.LastItemData.Rect.Max, false))
        ring.want = control;
}

void end_focus_frame(FocusRing& ring) {
    ring.last.swap(ring.drawing);
}

}  // namespace korvane
