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

// Whether a request by kind can name it: the kinds of many are asked for by id.
bool one_of_its_kind(Control control) {
    return control != Control::Option && control != Control::RowButton &&
           control != Control::QueueControl && control != Control::CardOption &&
           control != Control::HistoryControl;
}

bool any_popup_open() {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

// The next control after (or before) the focused one. The queue's rows are gone through one
// by one, also those scrolled out of sight, which the last frame did not draw.
void move_focus(FocusRing& ring, bool back) {
    const std::size_t n = ring.last.size();
    const std::optional<std::size_t> at = focused_index(ring);
    std::size_t next = 0;
    if (at)
        next = back ? (*at + n - 1) % n : (*at + 1) % n;
    else
        next = back ? n - 1 : 0;
    const FocusRing::Drawn& to = ring.last[next];
    const std::optional<std::size_t> from_row = at ? ring.last[*at].row : std::nullopt;
    if (from_row && to.row != from_row) {
        if (!back && *from_row + 1 < ring.rows) {
            ring.want_row = FocusRing::RowWant{*from_row + 1, false};
            return;
        }
        if (back && *from_row > 0) {
            ring.want_row = FocusRing::RowWant{*from_row - 1, true};
            return;
        }
    } else if (!from_row && to.row && ring.rows > 0) {
        ring.want_row =
            back ? FocusRing::RowWant{ring.rows - 1, true} : FocusRing::RowWant{0, false};
        return;
    }
    ring.want_id = to.id;
}

// Gives id, in the window being drawn, the focus frame.
void take_focus(FocusRing& ring, ImGuiID id, bool reveal = true) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.ActiveId != 0 && g.ActiveId != id) ImGui::ClearActiveID();  // a field lets go
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    g.NavDisableHighlight = false;  // the focus frame shows
    g.NavDisableMouseHover = true;
    ring.by_keyboard = true;
    ring.reveal = reveal;  // the log keeps its own scroll, which follows its end
}

}  // namespace

void begin_focus_frame(FocusRing& ring) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.IO.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ring.drawing.clear();
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        if (ImGui::IsMouseClicked(button)) ring.by_keyboard = false;
    if (!ring.started) {
        ring.started = true;
        ring.want = Control::Url;  // typing at once goes into the URL field
    }
    if (ring.last.empty()) return;

    // Tab and Shift+Tab over every control; the toolkit's own would stop at fields only.
    if (key_pressed(ImGuiKey_Tab) && !g.IO.KeyCtrl && !g.IO.KeyAlt && !any_popup_open()) {
        if (g.NavMoveScoringItems && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing))
            ImGui::NavMoveRequestCancel();
        move_focus(ring, g.IO.KeyShift);
        return;
    }

    const std::optional<std::size_t> at = focused_index(ring);
    const bool pressable = at && !ring.last[*at].field && ring.last[*at].control != Control::Log;
    // Alt+Down opens the focused list, as a press would; the arrow moves nothing else.
    if (g.IO.KeyAlt && key_pressed(ImGuiKey_DownArrow) && pressable && g.ActiveId == 0) {
        if (g.NavMoveScoringItems) ImGui::NavMoveRequestCancel();
        ImGui::ActivateItem(ring.last[*at].id);
        return;
    }
    // Enter presses the focused button or list entry (Space does so by itself).
    if ((key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) && g.ActiveId == 0 &&
        g.NavId != 0 && !g.NavDisableHighlight && (!at || pressable))
        ImGui::ActivateItem(g.NavId);
}

void before_field(FocusRing& ring, Control control, const char* label) {
    const bool by_kind = ring.want == control && one_of_its_kind(control);
    if (!by_kind && (ring.want_id == 0 || ring.want_id != ImGui::GetID(label))) return;
    if (by_kind)
        ring.want.reset();
    else
        ring.want_id = 0;
    ImGui::SetKeyboardFocusHere();
    ring.reveal = true;
}

void focus_control(FocusRing& ring, Control control, const char* label, bool disabled,
                   std::optional<std::size_t> row) {
    const ImGuiID id = ImGui::GetID(label);
    const bool by_kind = ring.want == control && one_of_its_kind(control);
    const bool by_row = row && ring.want_row && ring.want_row->row == *row;
    if (disabled) {
        // Nothing to focus: it stays where it was.
        if (by_kind) ring.want.reset();
        if (ring.want_id == id) ring.want_id = 0;
        return;
    }
    ring.drawing.push_back({control, id, false, row});
    if (by_row && !ring.want_row->last) {
        ring.want_row.reset();
        take_focus(ring, id);
    } else if (by_kind || (ring.want_id != 0 && ring.want_id == id)) {
        if (by_kind)
            ring.want.reset();
        else
            ring.want_id = 0;
        take_focus(ring, id, control != Control::Log);
    }
}

void after_field(FocusRing& ring, Control control) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ring.drawing.push_back({control, g.LastItemData.ID, true, std::nullopt});
    // A click on the field while a list is open: the list closes and the field takes the
    // keyboard next, instead of the toolkit dropping the click with the list.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && any_popup_open() &&
        g.HoveredWindow == ImGui::GetCurrentWindow() &&
        ImGui::IsMouseHoveringRect(g.LastItemData.Rect.Min, g.LastItemData.Rect.Max, false))
        ring.want_id = g.LastItemData.ID;
}

void end_focus_row(FocusRing& ring, std::size_t row) {
    if (!ring.want_row || ring.want_row->row != row) return;
    ring.want_row.reset();
    const auto last = std::find_if(ring.drawing.rbegin(), ring.drawing.rend(),
                                   [row](const FocusRing::Drawn& d) { return d.row == row; });
    if (last != ring.drawing.rend()) take_focus(ring, last->id);
}

bool focus_wants_row(const FocusRing& ring, std::size_t row) {
    return ring.want_row && ring.want_row->row == row;
}

bool is_focused(const FocusRing& ring, const char* label) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return ring.by_keyboard && g.NavId != 0 && g.NavId == ImGui::GetID(label) &&
           g.NavWindow == ImGui::GetCurrentWindow();
}

void end_focus_frame(FocusRing& ring, std::size_t rows) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ring.last.swap(ring.drawing);
    ring.rows = rows;
    if (ring.want_row && ring.want_row->row >= rows) ring.want_row.reset();  // the row is gone
    // The control focused this frame is in sight in the next, in whatever scrolls it.
    if (ring.reveal && g.NavWindow && g.NavIdIsAlive) {
        ring.reveal = false;
        ImGuiWindow* window = g.NavWindow;
        ImGui::ScrollToRect(window, ImGui::WindowRectRelToAbs(window, window->NavRectRel[0]));
    }
}

}  // namespace korvane
