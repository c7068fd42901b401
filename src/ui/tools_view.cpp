/*
 * Draws the tools' part of the options anew each frame: a line and buttons for each installed
 * tool, then the yt-dlp channel and two update settings. The buttons call the App at once, while
 * the combo and checkboxes write straight into the settings that edit_settings() hands out.
 */
#include "ui/tools_view.h"

#include <imgui.h>

#include <array>
#include <cfloat>
#include <string>

#include "app/app.h"
#include "common/text.h"
#include "ui/keyboard_focus.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

std::string named(const App& app, std::string_view key, Tool tool) {
    return fill_in(t(app, key), {{"tool", std::string(tool_title(tool))}});
}

// "yt-dlp 2026.08.19 (nightly)", "Deno: not installed".
std::string version_line(const App& app, const InstalledTool& tool) {
    if (!tool.present) return named(app, "tool_not_installed", tool.tool);
    if (tool.version.empty()) return named(app, "tool_version_unknown", tool.tool);
    std::string line =
        fill_in(t(app, "tool_version"),
                {{"tool", std::string(tool_title(tool.tool))}, {"version", tool.version}});
    // The channel's name completes a catalogue key: "nightly" looks up "channel_nightly", so a new
    // channel needs a text under such a key.
    if (!tool.channel.empty()) {
        line += " (";
        line += t(app, "channel_" + tool.channel);
        line += ")";
    }
    // The previous copy is mentioned only when its version is known; the button to return to it
    // needs has_previous alone.
    if (tool.has_previous && !tool.previous_version.empty()) {
        line += " ";
        line += fill_in(t(app, "tool_previous_version"), {{"version", tool.previous_version}});
    }
    return line;
}

// Indexed by the value of YtDlpChannel, so the order here must match the enum's and a new channel
// needs an entry.
constexpr std::array<std::string_view, 2> kChannelKeys{"channel_stable", "channel_nightly"};

}  // namespace

void draw_tools_section(App& app, FocusRing& focus) {
    ImGui::PushID("tools");
    ImGui::Separator();
    text(t(app, "tools_heading"));
    const ToolsOverview& tools = app.tools_overview();
    const bool busy = app.is_downloading() || app.is_installing();
    for (const InstalledTool& tool : tools.installed) {
        // Every row uses the same button ids, "update" and "previous"; the tool's number on the id
        // stack keeps them apart.
        ImGui::PushID(static_cast<int>(tool.tool));
        text(version_line(app, tool));
        // ffprobe comes and goes with FFmpeg: its buttons are FFmpeg's.
        if (tool.tool != Tool::Ffprobe) {
            ImGui::BeginDisabled(busy);
            if (tools.update_available(tool.tool)) {
                ImGui::SameLine();
                text(named(app, "tool_update_available", tool.tool));
                ImGui::SameLine();
                // Comes just before its control and names the id the button will have: the toolkit
                // hashes a label from "###" on, so the translated caption before it makes no
                // difference.
                focus_control(focus, Control::Option, "###update", busy);
                if (button(named(app, "update_tool", tool.tool), "update"))
                    app.update_tool(tool.tool);
            }
            if (tool.has_previous) {
                ImGui::SameLine();
                focus_control(focus, Control::Option, "###previous", busy);
                if (button(named(app, "use_previous_tool", tool.tool), "previous"))
                    app.use_previous_tool(tool.tool);
            }
            ImGui::EndDisabled();
        }
        ImGui::PopID();
    }
    ToolSettings& settings = app.edit_settings().tools;
    label_text(t(app, "yt_dlp_channel"));
    const std::size_t current = static_cast<std::size_t>(settings.yt_dlp_channel);
    // The smallest negative width stretches the combo to the right edge of the content area.
    ImGui::SetNextItemWidth(-FLT_MIN);
    focus_control(focus, Control::Option, "##yt_dlp_channel");
    if (begin_combo("##yt_dlp_channel", t(app, kChannelKeys[current]))) {
        for (std::size_t i = 0; i < kChannelKeys.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectable(t(app, kChannelKeys[i]), i == current))
                settings.yt_dlp_channel = static_cast<YtDlpChannel>(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    focus_control(focus, Control::Option, "###check_tool_updates");
    checkbox(t(app, "check_tool_updates"), "check_tool_updates", settings.check_updates);
    focus_control(focus, Control::Option, "###update_tools_by_itself");
    checkbox(t(app, "update_tools_by_itself"), "update_tools_by_itself", settings.update_by_itself);
    ImGui::PopID();
}

}  // namespace korvane
