/*
 * Draws a row naming the missing tools, with an install button at its right edge, and reports the
 * row's height; one test, shown(), decides both.
 */
#include "ui/missing_tools_view.h"

#include <imgui.h>

#include <string>

#include "app/app.h"
#include "common/text.h"
#include "tools/tool.h"
#include "ui/keyboard_focus.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

bool shown(const App& app) {
    return !app.missing_tools().empty() && !app.is_installing();
}

}  // namespace

float missing_tools_height(const App& app) {
    return shown(app) ? ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y : 0.0f;
}

bool draw_missing_tools(App& app, FocusRing& focus) {
    if (!shown(app)) return false;
    std::string names;
    // The comma goes before every title but the first: A and B give "A, B".
    for (const Tool tool : app.missing_tools())
        names += (names.empty() ? "" : ", ") + std::string(tool_title(tool));
    const std::string install = t(app, "install_missing_tools");
    // Measured first because the text wraps short of the button: with a right edge of 800, width
    // 120 and spacing 8, the button starts at 680 and text wraps at 672.
    const float button_x = ImGui::GetWindowContentRegionMax().x - button_width(install);
    // Lowers the text to line up with the button's framed label.
    ImGui::AlignTextToFramePadding();
    ImGui::PushTextWrapPos(button_x - ImGui::GetStyle().ItemSpacing.x);
    text(fill_in(t(app, "tools_missing"), {{"tools", names}}));
    ImGui::PopTextWrapPos();
    ImGui::SameLine(button_x);
    // The tools stay as they are while downloads use them.
    focus_control(focus, Control::InstallMissing, "###install_missing_tools", app.is_downloading());
    ImGui::BeginDisabled(app.is_downloading());
    if (button(install, "install_missing_tools")) app.install_missing_tools();
    ImGui::EndDisabled();
    return true;
}

}  // namespace korvane
