#include "ui/queue_view.h"

#include <imgui.h>
#include <imgui_internal.h>  // FindWindowByID

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/item_choice_record.h"
#include "app/progress_bar_text.h"
#include "common/paths.h"
#include "common/text.h"
#include "ui/context_menu.h"
#include "ui/keyboard_focus.h"
#include "ui/theme.h"
#include "ui/view_state.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

// The row's state in words: a finished one names its file.
std::string row_state(const App& app, const QueueItem& item) {
    if (item.state == ItemState::Done && !item.file.empty() && !item.report.list.is_list())
        return fill_in(tr(app.settings().language, "queue_done_file"),
                       {{"file", path_to_utf8(utf8_to_path(item.file).filename())}});
    return item_status(item, app.settings().language);
}

// A button of a row. Each has a place of its own at the row's right end, kept empty while it
// is not shown: no button takes the place of another that was there a frame before (a click
// meant for Cancel never lands on Remove). The places, right to left, are the order here.
struct RowButton {
    std::string caption;
    const char* id;
    bool shown;
    bool keeps_place;  // the place stays empty while not shown
    std::function<void()> press;
    bool enabled = true;
};

// The row's buttons, Cancel at the right end. A new button is one more entry here.
std::vector<RowButton> row_buttons(MainWindow& window, App& app, const QueueItem& item) {
    const ItemId id = item.id;
    const bool running = item.state == ItemState::Running;
    const bool waiting = item.state == ItemState::Waiting;
    const bool can_retry = item.state == ItemState::Failed || item.state == ItemState::Cancelled;
    const bool can_open = item.finished() && !item.file.empty() && app.services().show_in_folder;
    const std::filesystem::path file = can_open ? item_file_path(item) : std::filesystem::path();
    // A failed row's first fix, left of Retry.
    const std::vector<FixAction> fixes = app.offered_fixes(item);
    const std::optional<FixAction> fix =
        fixes.empty() ? std::nullopt : std::optional<FixAction>(fixes.front());
    return {
        {t(app, "cancel"), "cancel", running || waiting, true, [&app, id] { app.cancel_item(id); }},
        {t(app, "queue_remove"), "remove", !running, true,
         [&window, &app, id] {
             hold_row_order(window.queue_view, app);  // the rows below stay where they are
             app.remove_item(id);                     // nothing after this reads the item
         }},
        {t(app, "queue_retry"), "retry", can_retry, false, [&app, id] { app.retry_item(id); }},
        {fix ? t(app, fix_action_key(*fix)) : std::string(), "fix", fix.has_value(), false,
         [&window, &app, id, fix] { take_fix(window, app, id, *fix); },
         !fix || fix_can_start(app, *fix)},
        {t(app, "queue_open_folder"), "open", can_open, false,
         [&app, file] { app.show_in_folder(file); }},
        {t(app, "queue_keep_both"), "keep_both", item.state == ItemState::AlreadyThere, false,
         [&app, id] { app.download_keeping_both(id); }},
    };
}

// The buttons of the row, right-aligned in its cell, in reading order from left to right.
void draw_row_buttons(MainWindow& window, App& app, const QueueItem& item, std::size_t row) {
    const std::vector<RowButton> buttons = row_buttons(window, app, item);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float small_w = ImGui::GetStyle().FramePadding.x * 2.0f;  // a small button's padding
    float width = 0.0f;
    for (const RowButton& b : buttons)
        if (b.shown || b.keeps_place) width += text_width(b.caption) + small_w + gap;
    float x = ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - width);
    // Right to left in places; drawn left to right, so that Tab goes in reading order.
    std::vector<std::pair<float, const RowButton*>> placed;
    float right = x + width;
    for (const RowButton& b : buttons) {
        if (!b.shown && !b.keeps_place) continue;
        right -= text_width(b.caption) + small_w + gap;
        if (b.shown) placed.emplace_back(right, &b);
    }
    std::function<void()> pressed;
    ImGui::SetCursorPosX(x);
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it != placed.rbegin()) ImGui::SameLine();
        ImGui::SetCursorPosX(it->first);
        const std::string id = std::string("###") + it->second->id;
        focus_control(window.focus, Control::RowButton, id.c_str(), false, row);
        ImGui::BeginDisabled(!it->second->enabled);
        if (small_button(it->second->caption, it->second->id)) pressed = it->second->press;
        ImGui::EndDisabled();
    }
    ImGui::SameLine();  // each row's NewLine then ends the line once
    end_focus_row(window.focus, row);
    if (pressed) pressed();  // after the row's buttons: Remove takes the item away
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

float row_height() {
    return ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing();
}

void draw_row(MainWindow& window, App& app, const QueueItem& item, std::size_t row, float row_h) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, row_h);
    ImGui::PushID(static_cast<int>(item.id));
    const ItemId id = item.id;
    const std::string words = row_state(app, item);
    // The state first: its line of buttons keeps the height of a line of text, which a bar
    // drawn before it would lower to the bar's baseline.
    ImGui::TableSetColumnIndex(kStateColumn);
    draw_row_buttons(window, app, item, row);  // Remove may take the item away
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
        // What of the link the item takes, when chosen on its card: "items 1-3 of 5", "137+140".
        const std::string chosen = choice_text(still->choice, app.settings().language);
        if (selectable(
                std::string(item_title(*still)) + (chosen.empty() ? "" : " · " + chosen) + "##row",
                selected))
            app.select_item(selected ? std::nullopt : std::optional<ItemId>(id));
        // Its menu: the report to paste where help is asked for.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            open_menu_at_pointer(window.menu, ContextMenu::Target::Row, {},
                                 app.settings().language);
            window.menu.item = id;
        }
        draw_item_bar(window, *still, app.settings().language, ImVec2(-FLT_MIN, 0.0f));
    }
    ImGui::PopID();
}

// The rows in the order shown: the queue's, or while held the order from before a Remove
// (a removed row a gap) with the rows added since after it.
struct RowOrder {
    const App& app;
    const QueueViewState& view;
    std::size_t added = 0;  // rows added since the order was held, at the queue's end

    explicit RowOrder(const App& a, const QueueViewState& v) : app(a), view(v) {
        if (view.held.empty()) return;
        const ItemId newest_held = view.held.back();
        const auto& queue = app.queue();
        while (added < queue.size() && queue[queue.size() - 1 - added].id > newest_held)
            ++added;
    }
    std::size_t size() const {
        return view.held.empty() ? app.queue().size() : view.held.size() + added;
    }
    const QueueItem* at(std::size_t i) const {
        const auto& queue = app.queue();
        if (view.held.empty()) return i < queue.size() ? &queue[i] : nullptr;
        if (i < view.held.size()) return app.find_item(view.held[i]);
        return &queue[queue.size() - added + (i - view.held.size())];
    }
};

// The queue's line lays its parts out from the right edge when they fit on one line, else
// from the left over as many lines as they need.
struct LineFlow {
    float left = 0.0f, right = 0.0f;
    bool fits = true;
    bool first = true;

    // Before a part width points wide (a text and its list, or a button).
    void place(float width) {
        if (first) {
            first = false;
            return;
        }
        ImGui::SameLine();
        if (!fits && ImGui::GetCursorPosX() + width > right) {
            ImGui::NewLine();
            ImGui::SetCursorPosX(left);
        }
    }
};

void draw_control_button(MainWindow& window, LineFlow& flow, const std::string& caption,
                         const char* id, bool enabled, const std::function<void()>& press) {
    flow.place(button_width(caption));
    const std::string label = std::string("###") + id;
    focus_control(window.focus, Control::QueueControl, label.c_str(), !enabled);
    ImGui::BeginDisabled(!enabled);
    if (small_button(caption, id)) press();
    ImGui::EndDisabled();
}

}  // namespace

void hold_row_order(QueueViewState& view, const App& app) {
    if (!view.held.empty()) return;
    view.held.reserve(app.queue().size());
    for (const QueueItem& item : app.queue())
        view.held.push_back(item.id);
}

bool fix_can_start(const App& app, FixAction action) {
    const bool installs = action == FixAction::InstallDeno || action == FixAction::UpdateYtDlp ||
                          action == FixAction::TryNightlyYtDlp ||
                          action == FixAction::InstallFfmpeg;
    // The tools stay as they are while downloads use them.
    return !installs || !(app.is_downloading() || app.is_installing());
}

void take_fix(MainWindow& window, App& app, std::uint64_t item, FixAction action) {
    if (app.take_fix(item, action) != App::FixFollowUp::OpenOptions) return;
    window.open_options = true;
    window.options_scroll_to = action == FixAction::CheckProxy ? "proxy" : "cookies";
}

void draw_queue_controls(MainWindow& window, App& app) {
    // As tall as a line of text.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 0.0f));
    const std::string label = t(app, "queue_label");
    const std::string at_once = t(app, "queue_at_once");
    const std::string cancel_all = t(app, "queue_cancel_all");
    const std::string clear = t(app, "queue_clear_finished");
    const std::string clear_failed = t(app, "queue_clear_failed");
    const float combo_w = ImGui::GetFrameHeight() * 2.5f;
    const float gap = style.ItemSpacing.x;
    const float at_once_w = text_width(at_once) + gap + combo_w;
    const float row_w = at_once_w + gap + button_width(cancel_all) + gap + button_width(clear) +
                        gap + button_width(clear_failed);
    LineFlow flow;
    flow.left = ImGui::GetCursorPosX();
    flow.right = ImGui::GetWindowContentRegionMax().x;
    const bool with_label = flow.left + text_width(label) + gap * 2.0f + row_w <= flow.right;
    flow.fits = flow.left + row_w <= flow.right;
    if (with_label) {
        text(label);
        ImGui::SameLine(flow.right - row_w);
    } else if (flow.fits) {
        ImGui::SetCursorPosX(flow.right - row_w);
    }
    flow.place(at_once_w);
    ImGui::AlignTextToFramePadding();
    text(at_once);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(combo_w);
    const std::string face = std::to_string(app.settings().downloads_at_once);
    focus_control(window.focus, Control::QueueControl, "##at_once");
    if (begin_combo("##at_once", face)) {
        for (int n = 1; n <= kMaxDownloadsAtOnce; ++n) {
            const std::string entry = std::to_string(n);
            if (selectable(entry, app.settings().downloads_at_once == n))
                app.edit_settings().downloads_at_once = n;
        }
        ImGui::EndCombo();
    }
    const auto& queue = app.queue();
    draw_control_button(window, flow, cancel_all, "cancel_all", app.unfinished_count() > 0,
                        [&app] { app.cancel_all(); });
    draw_control_button(window, flow, clear, "clear_finished",
                        std::ranges::any_of(queue, &QueueItem::finished),
                        [&app] { app.clear_finished(); });
    draw_control_button(window, flow, clear_failed, "clear_failed",
                        std::ranges::any_of(queue,
                                            [](const QueueItem& item) {
                                                return item.state == ItemState::Failed ||
                                                       item.state == ItemState::Cancelled;
                                            }),
                        [&app] { app.clear_failed(); });
    ImGui::PopStyleVar();
}

float queue_rows_height(const MainWindow& window, const App& app, float room) {
    const std::size_t count = RowOrder(app, window.queue_view).size();
    if (count == 0) return 0.0f;
    const float row_h = row_height();
    const float padding = ImGui::GetStyle().WindowPadding.y * 2.0f;
    const float needed = row_h * static_cast<float>(count) + padding;
    // Four rows or half of the room unless the splitter says otherwise, never less than a row.
    const float chosen =
        window.queue_view.height.value_or(std::max(room * 0.5f, row_h * 4.0f + padding));
    return std::max(std::min({needed, chosen, room}), std::min(needed, row_h + padding));
}

float queue_rows_min_height(const App& app) {
    if (app.queue().empty()) return 0.0f;
    const float rows = std::min(static_cast<float>(app.queue().size()), 2.0f);
    return row_height() * rows + ImGui::GetStyle().WindowPadding.y * 2.0f;
}

bool draw_queue_rows(MainWindow& window, App& app, float height) {
    QueueViewState& view = window.queue_view;
    if (!view.held.empty() && !view.hovered) view.held.clear();  // the pointer has left
    const RowOrder order(app, view);
    view.shown_rows = height > 0.0f ? order.size() : 0;
    if (order.size() == 0 || height <= 0.0f) {
        view.hovered = false;
        return false;
    }
    const float row_h = row_height();
    // A new row is scrolled into view; so is a row the keyboard goes to.
    const ImGuiWindow* last = view.window_id ? ImGui::FindWindowByID(view.window_id) : nullptr;
    const ItemId newest = app.queue().empty() ? 0 : app.queue().back().id;
    const bool added = newest > view.newest_seen;
    view.newest_seen = std::max(view.newest_seen, newest);
    if (!added && last) {
        for (std::size_t r = 0; r < order.size(); ++r) {
            if (!focus_wants_row(window.focus, r)) continue;
            const float top = row_h * static_cast<float>(r);
            const float inner = last->InnerRect.GetHeight() - ImGui::GetStyle().WindowPadding.y;
            if (top < last->Scroll.y)
                ImGui::SetNextWindowScroll(ImVec2(-1.0f, top));
            else if (top + row_h > last->Scroll.y + inner)
                ImGui::SetNextWindowScroll(ImVec2(-1.0f, top + row_h - inner));
            break;
        }
    }
    ImGui::BeginChild("##queue", ImVec2(-FLT_MIN, height), true);
    view.window_id = ImGui::GetCurrentWindow()->ID;
    // The rows stand as close as they did before the table, the columns a spacing apart.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding,
                        ImVec2(ImGui::GetStyle().ItemSpacing.x / 2.0f, 0.0f));
    if (ImGui::BeginTable("##queue_rows", kQueueColumns, ImGuiTableFlags_SizingStretchProp)) {
        setup_columns();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(order.size()), row_h);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // A row's Remove shortens the queue: the rows after it wait for the next frame.
                if (static_cast<std::size_t>(i) >= order.size()) break;
                const QueueItem* item = order.at(static_cast<std::size_t>(i));
                if (item)
                    draw_row(window, app, *item, static_cast<std::size_t>(i), row_h);
                else
                    ImGui::TableNextRow(ImGuiTableRowFlags_None, row_h);  // a removed row's gap
            }
        }
        ImGui::EndTable();
    }
    // Taken at the next frame's start, with this frame's rows measured.
    if (added) ImGui::SetScrollY(row_h * static_cast<float>(order.size()));
    ImGui::PopStyleVar();
    view.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                          ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::EndChild();
    return true;
}

void draw_queue_splitter(MainWindow& window, float shown_height, float min_height,
                         float max_height) {
    QueueViewState& view = window.queue_view;
    const float thickness = ImGui::GetStyle().ItemSpacing.y * 2.0f;
    ImGui::InvisibleButton("##queue_splitter", ImVec2(-FLT_MIN, thickness));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (active) {
        const float dragged = ImGui::GetIO().MouseDelta.y;
        if (dragged != 0.0f)
            view.height = std::clamp(view.height.value_or(shown_height) + dragged, min_height,
                                     std::max(min_height, max_height));
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float y = (min.y + max.y) / 2.0f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, y), ImVec2(max.x, y),
                                        ImGui::GetColorU32(active    ? ImGuiCol_SeparatorActive
                                                           : hovered ? ImGuiCol_SeparatorHovered
                                                                     : ImGuiCol_Separator),
                                        1.0f);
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
