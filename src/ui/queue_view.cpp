#include "ui/queue_view.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/progress_bar_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "ui/theme.h"
#include "ui/view_state.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

constexpr int kMaxVisibleRows = 4;  // more rows scroll

// The row's state in words: a finished one names its file.
std::string row_state(const App& app, const QueueItem& item) {
    if (item.state == ItemState::Done && !item.file.empty() && !item.report.list.is_list())
        return fill_in(tr(app.settings().language, "queue_done_file"),
                       {{"file", path_to_utf8(utf8_to_path(item.file).filename())}});
    return item_status(item, app.settings().language);
}

// The buttons of the row, right-aligned in its cell.
void draw_row_buttons(App& app, const QueueItem& item) {
    const ItemId id = item.id;
    const std::string cancel = t(app, "cancel"), retry = t(app, "queue_retry"),
                      remove = t(app, "queue_remove"), open = t(app, "queue_open_folder");
    const bool running = item.state == ItemState::Running;
    const bool can_retry = item.state == ItemState::Failed || item.state == ItemState::Cancelled;
    const bool can_open = item.finished() && !item.file.empty() && app.services().show_in_folder;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    float width = 0.0f;
    const auto add = [&](bool shown, const std::string& caption) {
        if (shown) width += button_width(caption) + gap;
    };
    add(running || item.state == ItemState::Waiting, cancel);
    add(can_retry, retry);
    add(!running, remove);
    add(can_open, open);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(0.0f, ImGui::GetContentRegionAvail().x - width));
    if (running || item.state == ItemState::Waiting) {
        if (small_button(cancel, "cancel")) app.cancel_item(id);
        ImGui::SameLine();
    }
    if (can_retry) {
        if (small_button(retry, "retry")) app.retry_item(id);
        ImGui::SameLine();
    }
    if (can_open) {
        if (small_button(open, "open")) app.show_in_folder(item_file_path(item));
        ImGui::SameLine();
    }
    if (!running && small_button(remove, "remove"))
        app.remove_item(id);  // the item is gone: nothing after this reads it
    ImGui::SameLine();        // each row's NewLine then ends the line once
}

}  // namespace

void draw_item_bar(MainWindow& window, const QueueItem& item, Language language, ImVec2 size) {
    push_bar_colours();  // the figures read over the fill and the rest alike
    if (item_is_indeterminate(item)) {
        window.animating = true;
        const double phase = std::fmod(ImGui::GetTime() * 0.6, 1.0);
        progress_bar(static_cast<float>(phase), size, "");
    } else {
        // A missing yt-dlp fetched first shows its bytes; then the download's figures.
        const std::string figures =
            !item.activity.bar_text.empty()
                ? item.activity.bar_text
                : progress_bar_text(item.activity.progress, item.state == ItemState::Running,
                                    item.activity.speed, item.activity.eta, tr(language, "eta"),
                                    item_list_text(item, language));
        progress_bar(std::clamp(item.activity.progress, 0.0f, 1.0f), size, figures);
    }
    ImGui::PopStyleColor(kBarColourCount);
}

namespace {

// The queue's columns: the item (its title over its bar) and its state (its buttons over its
// words). A new column is one more entry here and one more cell in draw_row.
enum QueueColumn { kItemColumn, kStateColumn, kQueueColumns };

void setup_columns() {
    // The bar takes as much of the row as it did beside the words before there was a table.
    ImGui::TableSetupColumn("##item", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGui::TableSetupColumn("##state", ImGuiTableColumnFlags_WidthStretch, 0.55f);
}

void draw_row(MainWindow& window, App& app, const QueueItem& item, float row_h) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, row_h);
    ImGui::PushID(static_cast<int>(item.id));
    const ItemId id = item.id;
    const std::string words = row_state(app, item);
    // The state first: its line of buttons keeps the height of a line of text, which a bar
    // drawn before it would lower to the bar's baseline.
    ImGui::TableSetColumnIndex(kStateColumn);
    draw_row_buttons(app, item);  // Remove may take the item away: nothing below reads it then
    ImGui::NewLine();
    const QueueItem* still = app.find_item(id);
    if (still) {
        // Level with the bar's figures.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetStyle().FramePadding.y);
        text(words);
        // A long reason runs past the row's end: the whole of it on hover.
        if (ImGui::IsItemHovered() &&
            ImGui::GetItemRectMax().x > ImGui::GetWindowPos().x + ImGui::GetWindowWidth())
            tooltip(words);
    }
    ImGui::TableSetColumnIndex(kItemColumn);
    if (still) {
        // The title selects the row, whose log the log view then shows; a second click lets go.
        const bool selected = app.selected_item() == id;
        if (selectable(std::string(item_title(*still)) + "##row", selected))
            app.select_item(selected ? std::nullopt : std::optional<ItemId>(id));
        draw_item_bar(window, *still, app.settings().language, ImVec2(-FLT_MIN, 0.0f));
    }
    ImGui::PopID();
}

}  // namespace

void draw_queue_controls(App& app) {
    // As tall as a line of text: the log's label row keeps its height.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 0.0f));
    const std::string at_once = t(app, "queue_at_once");
    const std::string cancel_all = t(app, "queue_cancel_all");
    const std::string clear = t(app, "queue_clear_finished");
    const float combo_w = ImGui::GetFrameHeight() * 2.5f;
    const float gap = style.ItemSpacing.x;
    const float row_w = text_width(at_once) + gap + combo_w + gap + button_width(cancel_all) + gap +
                        button_width(clear);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX() + gap * 2.0f,
                             ImGui::GetWindowContentRegionMax().x - row_w));
    text(at_once);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(combo_w);
    const std::string face = std::to_string(app.settings().downloads_at_once);
    if (begin_combo("##at_once", face)) {
        for (int n = 1; n <= kMaxDownloadsAtOnce; ++n) {
            const std::string entry = std::to_string(n);
            if (selectable(entry, app.settings().downloads_at_once == n))
                app.edit_settings().downloads_at_once = n;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(app.unfinished_count() == 0);
    if (small_button(cancel_all, "cancel_all")) app.cancel_all();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!std::ranges::any_of(app.queue(), &QueueItem::finished));
    if (small_button(clear, "clear_finished")) app.clear_finished();
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
}

bool draw_queue_rows(MainWindow& window, App& app, float max_height) {
    if (app.queue().empty()) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_h = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing();
    const int rows = std::min(static_cast<int>(app.queue().size()), kMaxVisibleRows);
    const float height =
        std::min(row_h * static_cast<float>(rows), max_height) + style.WindowPadding.y * 2.0f;
    if (max_height < row_h) return false;  // a window this small keeps its room for the log
    ImGui::BeginChild("##queue", ImVec2(-FLT_MIN, height), true);
    // The rows stand as close as they did before the table, the columns a spacing apart.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding,
                        ImVec2(ImGui::GetStyle().ItemSpacing.x / 2.0f, 0.0f));
    if (ImGui::BeginTable("##queue_rows", kQueueColumns, ImGuiTableFlags_SizingStretchProp)) {
        setup_columns();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(app.queue().size()), row_h);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // A row's Remove shortens the queue: the rows after it wait for the next frame.
                if (static_cast<std::size_t>(i) >= app.queue().size()) break;
                draw_row(window, app, app.queue()[static_cast<std::size_t>(i)], row_h);
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    return true;
}

void draw_quit_question(MainWindow& window, const App& app) {
    if (!window.quit.asking) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.8f, 0.0f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    ImGui::Begin("##quit_question", nullptr, kFlags);
    ImGui::SetWindowFocus();
    const std::string question = fill_in(tr(app.settings().language, "queue_quit_question"),
                                         {{"count", std::to_string(app.unfinished_count())}});
    wrapped_text(question);
    // Enter answers Quit, the answer the close already asked for; Escape keeps the window.
    if (button(t(app, "queue_quit"), "quit") ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        window.quit.asking = false;
        window.quit.confirmed = true;
    }
    ImGui::SameLine();
    if (button(t(app, "queue_keep_open"), "keep_open") ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        window.quit.asking = false;
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace korvane
