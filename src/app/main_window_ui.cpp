#include <imgui.h>

#include "app/app.h"

namespace korvane {

// TODO(window): the full layout.
void App::draw_main_window() {
    ImGui::TextUnformatted(tr(language, "status").data(),
                           tr(language, "status").data() + tr(language, "status").size());
}

void App::draw_context_menu() {}

}  // namespace korvane
