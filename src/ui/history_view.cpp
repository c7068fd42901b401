/*
 * Draws the list of past downloads over the whole work area, rebuilding it in each frame while the
 * view is open. The header runs one share of the search before the entries are laid out, so both
 * work from the same results, and its done flag tells a search still running from one that matched
 * nothing. Rows come from ids looked up in the App's history, and their buttons act through the
 * App. Controls are noted in the FocusRing as they are drawn, which is how Tab reaches them.
 */
#include "ui/history_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/app.h"
#include "common/paths.h"
#include "common/text.h"
#include "download/probe_sizes.h"
#include "ui/keyboard_focus.h"
#include "ui/opaque_fill.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

// Asks the disk once per entry and keeps the answer in view.file_there until the view closes, so a
// file deleted meanwhile still counts as there. An entry without a path is answered at once and
// not stored.
bool file_is_there(HistoryView& view, const HistoryEntry& entry) {
    if (entry.file.empty()) return false;
    const auto [at, added] = view.file_there.try_emplace(entry.id, false);
    if (added) {
        // With an error code to fill, a failed look gives false instead of throwing, so an
        // unreachable file counts as gone.
        std::error_code unknown;
        at->second = std::filesystem::is_regular_file(utf8_to_path(entry.file), unknown);
    }
    return at->second;
}

// The local date and time, as "2027-01-04 03:20".
std::string when_text(std::int64_t when) {
    const std::time_t time = when;
    const std::tm* local = std::localtime(&time);  // the window's thread alone calls it
    // localtime gives null for a time it cannot convert; the row then shows no date.
    if (!local) return {};
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

// A size of 0 gives an empty text rather than a figure.
std::string size_of(std::uint64_t bytes) {
    if (bytes == 0) return {};
    return size_text(SizeGuess{.bytes = bytes});
}

void draw_row(HistoryView& view, App& app, FocusRing& focus, const HistoryEntry& entry) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const bool there = file_is_there(view, entry);
    const std::string_view title = entry.title.empty() ? entry.url : entry.title;
    text(title);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The note shares the link's line, so a row is as tall with it as without: the clipper in
    // draw_history_entries takes rows to be of equal height.
    if (!there) {
        const std::string gone = t(app, "history_file_gone");
        text(gone);
        ImGui::SameLine();
    }
    text(entry.url);
    ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    text(when_text(entry.when));
    text(size_of(entry.size));
    ImGui::TableNextColumn();
    // A copy, so that the call removing the entry is not handed a part of it.
    const HistoryId id = entry.id;
    // The rows share their button labels, and the pushed id tells them apart. It must come before
    // focus_control, which hashes the label in the current id scope: otherwise the ring's id would
    // not match the button's.
    ImGui::PushID(static_cast<int>(id));
    // The same condition goes to focus_control and BeginDisabled, so Tab passes over a button that
    // cannot be pressed.
    const bool cannot_open = !there || !app.services().open_file;
    focus_control(focus, Control::HistoryControl, "###open", cannot_open);
    ImGui::BeginDisabled(cannot_open);
    if (small_button(t(app, "history_open"), "###open")) app.open_file(utf8_to_path(entry.file));
    ImGui::SameLine();
    ImGui::EndDisabled();
    // Only a recorded path is needed here, not the file itself: the folder can be asked for after
    // the file has gone.
    const bool cannot_show = entry.file.empty() || !app.services().show_in_folder;
    focus_control(focus, Control::HistoryControl, "###folder", cannot_show);
    ImGui::BeginDisabled(cannot_show);
    if (small_button(t(app, "history_open_folder"), "###folder"))
        app.show_in_folder(utf8_to_path(entry.file));
    ImGui::EndDisabled();
    focus_control(focus, Control::HistoryControl, "###again");
    if (small_button(t(app, "history_again"), "###again")) app.download_again(id);
    ImGui::SameLine();
    focus_control(focus, Control::HistoryControl, "###remove");
    if (small_button(t(app, "history_remove"), "###remove"))
        app.remove_from_history(id);  // entry is gone: nothing after this reads it
    ImGui::PopID();
}

// The title, the search field, the count and the buttons; whether the search is done.
bool draw_history_header(HistoryView& view, App& app, FocusRing& focus) {
    const History& history = app.history().history;
    const std::string title = t(app, "history_title");
    ImGui::AlignTextToFramePadding();
    text(title);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 18.0f);
    const std::string hint = t(app, "history_search_hint");
    // The focus request applies to the next item and after_field reads the last one, so no other
    // item may come between these calls and the field.
    before_field(focus, Control::HistoryControl, "##history_search");
    input_text_with_hint("##history_search", hint, view.search);
    after_field(focus, Control::HistoryControl);
    // After the field: a change searches from the frame it was typed in.
    const bool done = view.results.step(history, trim(view.search), kHistorySearchPerFrame);
    ImGui::SameLine();
    const std::string count = done ? fill_in(tr(app.settings().language, "history_count"),
                                             {{"shown", std::to_string(view.results.found.size())},
                                              {"count", std::to_string(history.size())}})
                                   : t(app, "history_searching");
    text(count);
    ImGui::SameLine();
    focus_control(focus, Control::HistoryControl, "###history_clear", history.size() == 0);
    ImGui::BeginDisabled(history.size() == 0);
    if (button(t(app, "history_clear"), "###history_clear")) app.clear_history();
    ImGui::EndDisabled();
    ImGui::SameLine();
    focus_control(focus, Control::HistoryControl, "###history_close");
    // Closing takes effect in the next frame: the rest of this one is still drawn.
    if (button(t(app, "history_close"), "###history_close") ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        view.open = false;
    return done;
}

// The entries found, or why there are none.
void draw_history_entries(HistoryView& view, App& app, FocusRing& focus, bool done) {
    const History& history = app.history().history;
    // An empty history is tested first, so clearing it in the header shows at once, whatever ids
    // the results still hold. While the search runs with nothing found yet, the empty table is
    // drawn instead of the no-match text.
    if (history.size() == 0 || (done && view.results.found.empty())) {
        const std::string empty =
            t(app, history.size() == 0 ? "history_empty" : "history_no_match");
        text(empty);
    } else if (ImGui::BeginTable(
                   "##history", 3,
                   ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH,
                   ImVec2(-FLT_MIN, -FLT_MIN))) {
        ImGui::TableSetupColumn("##title", ImGuiTableColumnFlags_WidthStretch);
        // As wide as the text when_text makes, measured in the current font.
        ImGui::TableSetupColumn("##when", ImGuiTableColumnFlags_WidthFixed,
                                ImGui::CalcTextSize("0000-00-00 00:00").x);
        ImGui::TableSetupColumn("##actions", ImGuiTableColumnFlags_WidthFixed);
        // Only the rows in sight are drawn: 10,000 cost what a screenful does.
        const std::vector<HistoryId>& found = view.results.found;  // Remove changes history alone
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(found.size()));
        // An id whose entry is no longer in the history gives null from find, and its row is left
        // out.
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                if (const HistoryEntry* entry = history.find(found[static_cast<std::size_t>(row)]))
                    draw_row(view, app, focus, *entry);
        ImGui::EndTable();
    }
}

}  // namespace

// Call it after the main window's controls and before end_focus_frame: it drops the controls noted
// so far in the frame, and those noted after it would join the ring.
bool draw_history_view(HistoryView& view, App& app, FocusRing& focus) {
    if (!view.open) {
        view.file_there.clear();  // looked at again when it opens again
        return false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    // Its own opaque fill, the main window's colour: nothing of the window below shows through.
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##history_view", nullptr, kFlags);
    ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    background.w = 1.0f;  // the frame's clear colour, as the main window shows it
    add_opaque_fill(
        *ImGui::GetWindowDrawList(), viewport->WorkPos,
        {viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y},
        opaque_over(background, background));
    // The main window is hidden below: the ring goes through this view's controls alone.
    focus.drawing.clear();
    const bool done = draw_history_header(view, app, focus);
    draw_history_entries(view, app, focus, done);
    ImGui::End();
    return !done;
}

}  // namespace korvane
