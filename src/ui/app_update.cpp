#include <imgui.h>

#include "app/app.h"

namespace korvane {

namespace {

bool any_click_this_frame() {
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        if (ImGui::IsMouseClicked(button)) return true;
    return false;
}

}  // namespace

void App::update() {
    drain_download_events();
    drain_install_events();

    // The central panel: one undecorated window covering the whole viewport.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kPanelFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("##central_panel", nullptr, kPanelFlags)) draw_main_window();
    ImGui::End();

    // A click outside the area the menu had in an earlier frame closes it.
    if (any_click_this_frame() && context_menu_rect && ImGui::IsMousePosValid()) {
        const ImVec2 mouse = ImGui::GetMousePos();
        if (!context_menu_rect->contains({mouse.x, mouse.y})) {
            context_menu_pos.reset();
            context_menu_rect.reset();
        }
    }

    if (context_menu_pos) {
        ImGui::SetNextWindowPos({context_menu_pos->x, context_menu_pos->y});
        constexpr ImGuiWindowFlags kMenuFlags =
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
            ImGuiWindowFlags_NoFocusOnAppearing;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
        ImGui::Begin("##text_context_menu", nullptr, kMenuFlags);
        draw_context_menu();
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        // An entry that closed the menu also forgot its area; keeping it would make the next
        // secondary click on a field close a menu that is no longer there instead of opening one.
        if (context_menu_pos)
            context_menu_rect = Rect{min.x, min.y, min.x + size.x, min.y + size.y};
    }

    save_settings_if_changed();
}

}  // namespace korvane
