#include <imgui.h>
#include <imgui_internal.h>  // BeginComboPreview, ImGuiInputTextState
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/progress_bar_text.h"
#include "common/text.h"
#include "download/format_selector.h"
#include "ui/choice_panel.h"
#include "ui/language_names.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/missing_tools_view.h"
#include "ui/options_view.h"
#include "ui/probe_card.h"
#include "ui/queue_view.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

constexpr int kLogMinRows = 3;  // the log keeps this many rows when the window is small

// Wide enough for every entry and for the face, with the arrow.
template <typename Texts>
float combo_width(const Texts& entries, std::string_view face) {
    float widest = text_width(face);
    for (std::string_view entry : entries)
        widest = std::max(widest, text_width(entry));
    return widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
}

void vertical_space(float points, float scale) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points * scale);
}

// A combo box over fixed texts whose face shows face (value as it is, unless what value means
// is shown instead), even when no entry matches; the entry equal to the face is highlighted.
// An entry is shown as label makes it of the value it stands for ("best" in the language).
template <std::size_t N>
void text_combo(FocusRing& focus, Control control, const char* scope, std::string& value,
                const std::array<std::string_view, N>& entries, std::string_view face,
                std::string (*label)(Language, std::string_view) = nullptr,
                Language language = Language::English) {
    const auto shown = [&](std::string_view entry) {
        return label ? label(language, entry) : std::string(entry);
    };
    std::array<std::string, N> labels;
    for (std::size_t i = 0; i < N; ++i)
        labels[i] = shown(entries[i]);
    const std::string face_label = shown(face);
    ImGui::PushID(scope);
    focus_control(focus, control, "##combo");
    ImGui::SetNextItemWidth(combo_width(labels, face_label));
    if (begin_combo("##combo", "", ImGuiComboFlags_CustomPreview)) {
        for (std::size_t i = 0; i < N; ++i) {
            const std::string entry(entries[i]);
            ImGui::PushID(static_cast<int>(i));
            if (selectable(labels[i], face == entry) && value != entry) value = entry;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Drawn by hand: the toolkit's own face would hide anything after a "##".
    if (ImGui::BeginComboPreview()) {
        text(face_label);
        ImGui::EndComboPreview();
    }
    ImGui::PopID();
}

// A secondary click on the item just drawn, also while another field is being edited.
bool item_secondary_clicked() {
    return ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
           ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// The selection of the text field just drawn, in bytes of text, while it is being edited.
std::optional<TextRange> field_selection(const std::string& text) {
    if (!ImGui::IsItemActive()) return std::nullopt;
    const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
    if (!state || !state->HasSelection()) return std::nullopt;
    // The state counts characters as the field decoded them from text; count them again.
    const auto byte_offset = [&text](int chars) {
        const char* p = text.c_str();
        const char* end = p + text.size();
        for (; chars > 0 && p < end; --chars) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, end);
        }
        return static_cast<std::size_t>(p - text.c_str());
    };
    const int a = state->GetSelectionStart();
    const int b = state->GetSelectionEnd();
    return TextRange{byte_offset(std::min(a, b)), byte_offset(std::max(a, b))};
}

// Takes the quotes off a field whose whole text is one quoted run, as typed or pasted.
int unquote_on_edit(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const auto inside =
        unquote_whole(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
    if (!inside) return 0;
    const int begin = static_cast<int>(inside->data() - data->Buf);
    const int end = begin + static_cast<int>(inside->size());
    data->DeleteChars(end, data->BufTextLen - end);
    data->DeleteChars(0, begin);
    return 0;
}

void unquote_field(std::string& field) {
    if (const auto inside = unquote_whole(field)) field = std::string(*inside);
}

constexpr ImGuiInputTextFlags kFieldFlags = ImGuiInputTextFlags_CallbackEdit;

// A field's menu opens at the pointer and remembers what of the field was selected.
void open_menu_on_secondary_click(ContextMenu& menu, ContextMenu::Target target,
                                  const std::string& field, Language language) {
    if (!item_secondary_clicked()) return;
    const std::optional<TextRange> selection = field_selection(field);
    open_menu_at_pointer(menu, target, selection, language);
}

// Install/update tools and the language, laid out from the right edge leftwards.
void draw_language_row(MainWindow& window, App& app) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right_edge = ImGui::GetWindowContentRegionMax().x;
    const std::string install = t(app, "install_tools");
    const std::string history = t(app, "history");
    const std::string label = t(app, "language");
    // Each language is named in itself, on the face and in the list.
    const auto names = language_names();
    const std::array<std::string, 2> entries{std::string(names[0]), std::string(names[1])};
    const std::string& face = entries[app.settings().language == Language::Japanese ? 1 : 0];
    const float combo_w = combo_width(entries, face);
    const float gap = style.ItemSpacing.x;
    const float row_w = button_width(history) + gap + button_width(install) + gap +
                        6.0f * window.ui_scale + text_width(label) + gap + combo_w;
    ImGui::AlignTextToFramePadding();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_edge - row_w));
    focus_control(window.focus, Control::History, "###history");
    if (button(history, "history")) window.history.open = true;
    ImGui::SameLine();
    const bool busy = app.is_downloading() || app.is_installing();
    focus_control(window.focus, Control::Install, "###install_tools", busy);
    ImGui::BeginDisabled(busy);
    if (button(install, "install_tools")) app.install_tools();
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, gap + 6.0f * window.ui_scale);
    text(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(combo_w);
    focus_control(window.focus, Control::Language, "##language");
    if (begin_combo("##language", face)) {
        for (std::size_t i = 0; i < kLanguages.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectable(entries[i], app.settings().language == kLanguages[i]))
                app.edit_settings().language = kLanguages[i];
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// The URL field; Enter in it starts a download as the button would.
void draw_url_row(MainWindow& window, App& app) {
    ImGui::AlignTextToFramePadding();
    text(t(app, "url"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    before_field(window.focus, Control::Url, "##url");
    const bool entered =
        input_text_with_hint("##url", "https://...", app.edit_settings().url,
                             kFieldFlags | ImGuiInputTextFlags_EnterReturnsTrue, unquote_on_edit);
    // Ctrl+V or Shift+Insert: a paste, whose link is asked about at once.
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemActive() &&
        ((io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V))) ||
         (io.KeyShift && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Insert)))))
        note_link_pasted(app);
    after_field(window.focus, Control::Url);
    open_menu_on_secondary_click(window.menu, ContextMenu::Target::Url, app.settings().url,
                                 app.settings().language);
    if (entered && !app.is_installing()) app.queue_links();
}

// The output folder: the field takes what Browse leaves of the row.
void draw_folder_row(MainWindow& window, App& app) {
    ImGui::AlignTextToFramePadding();
    text(t(app, "output_folder"));
    ImGui::SameLine();
    const std::string browse = t(app, "browse");
    ImGui::SetNextItemWidth(-(button_width(browse) + ImGui::GetStyle().ItemSpacing.x));
    before_field(window.focus, Control::Folder, "##output");
    input_text("##output", app.edit_settings().output_directory, kFieldFlags, unquote_on_edit);
    after_field(window.focus, Control::Folder);
    open_menu_on_secondary_click(window.menu, ContextMenu::Target::OutputFolder,
                                 app.settings().output_directory, app.settings().language);
    ImGui::SameLine();
    focus_control(window.focus, Control::Browse, "###browse", window.picker_open);
    ImGui::BeginDisabled(window.picker_open);
    if (button(browse, "browse") && app.services().pick_folder) {
        if (auto folder =
                app.services().pick_folder(tr(app.settings().language, "select_output_folder")))
            app.edit_settings().output_directory = std::move(*folder);
    }
    ImGui::EndDisabled();
}

// Format and quality on the left; the action button at the right edge.
void draw_action_row(MainWindow& window, App& app) {
    ImGui::AlignTextToFramePadding();
    text(t(app, "format"));
    ImGui::SameLine();
    text_combo(window.focus, Control::Format, "format", app.edit_settings().video_format,
               kFormatNames, app.settings().video_format);
    ImGui::SameLine();
    text(t(app, "quality"));
    ImGui::SameLine();
    if (draw_probed_quality_combo(app, window.focus)) {
        // What the link offers, with sizes.
    } else if (is_audio_format(app.settings().video_format)) {
        // The quality the sound will be fetched at; a height stays stored for the video formats.
        text_combo(window.focus, Control::Quality, "quality", app.edit_settings().video_quality,
                   kAudioQualities, app.settings().video_quality == "worst" ? "worst" : "best",
                   quality_label, app.settings().language);
    } else {
        text_combo(window.focus, Control::Quality, "quality", app.edit_settings().video_quality,
                   kQualities, app.settings().video_quality, quality_label,
                   app.settings().language);
    }
    // The caption is decided before the click; the label after it.
    // While tools install, the button is their Cancel: no download can start meanwhile. While
    // downloads run it adds more; each row cancels its own.
    const bool was_installing = app.is_installing();
    const std::string caption = t(app, was_installing ? "cancel" : "download");
    const float button_x = ImGui::GetWindowContentRegionMax().x - button_width(caption);
    ImGui::SameLine(button_x);
    focus_control(window.focus, Control::Action, "###action");
    if (button(caption, "action")) {
        if (was_installing)
            app.cancel_install();
        else
            app.queue_links();
    }
    if (app.is_downloading()) {
        const std::string label = t(app, "downloading");
        ImGui::SameLine(button_x - ImGui::GetStyle().ItemSpacing.x - text_width(label));
        text(label);
    }
}

// The status text just drawn can be copied like the log: a click selects it whole (a status is
// one message; a part of it is of no use alone), Ctrl+C or the right-click menu copies it,
// and a click anywhere else lets it go.
void select_status(MainWindow& window, const App& app, const std::string& status) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const bool hovered =
        ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max) && !window.menu.open();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
        ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        window.status_selected = hovered && !status.empty();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !status.empty())
        open_menu_at_pointer(window.menu, ContextMenu::Target::Status, {}, app.settings().language);
    if (!window.status_selected) return;
    ImGui::GetWindowDrawList()->AddRectFilled(min, max,
                                              ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantTextInput && io.KeyCtrl && !io.KeyAlt &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false))
        copy_text(window, app, status);
}

// What can be done about the shown item's failure: a button each, on the line below the status.
void draw_status_fixes(MainWindow& window, App& app, const QueueItem& item) {
    const std::vector<FixAction> fixes = app.offered_fixes(item);
    if (fixes.empty()) return;
    const ItemId id = item.id;
    ImGui::PushID("status_fixes");
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginDisabled(!fix_can_start(app, fixes[i]));
        const bool pressed = button(t(app, fix_action_key(fixes[i])), "fix");
        ImGui::EndDisabled();
        ImGui::PopID();
        if (pressed) {
            take_fix(window, app, id, fixes[i]);
            break;  // the item has changed: its other fixes are no longer its
        }
    }
    ImGui::PopID();
}

// The status; a long error wraps inside the window. After a download, "Open folder" at the
// right edge shows its file.
void draw_status_row(MainWindow& window, App& app) {
    ImGui::AlignTextToFramePadding();
    text(t(app, "status"));
    ImGui::SameLine();
    // The file of the item the status line tells of, once it has landed.
    const QueueItem* shown = app.shown_item();
    const std::optional<std::filesystem::path> file =
        shown && shown->finished() && !shown->file.empty()
            ? std::optional<std::filesystem::path>(item_file_path(*shown))
            : std::nullopt;
    const bool can_open = !app.is_installing() && file && app.services().show_in_folder;
    const std::string open = t(app, "open_folder");
    const float button_x = ImGui::GetWindowContentRegionMax().x - button_width(open);
    ImGui::PushTextWrapPos(can_open ? button_x - ImGui::GetStyle().ItemSpacing.x : 0.0f);
    const std::string status = app.status_line();
    text(status);
    ImGui::PopTextWrapPos();
    select_status(window, app, status);
    if (shown && !app.is_installing()) draw_status_fixes(window, app, *shown);
    if (!can_open) return;
    ImGui::SameLine(button_x);
    focus_control(window.focus, Control::OpenFolder, "###open_folder");
    if (button(open, "open_folder")) app.show_in_folder(*file);
}

// A program folder that cannot be written, in the log's error colour above the status, for as
// long as the program runs: no log line that a download's log could hide.
void draw_folder_warning(const App& app, float scale) {
    if (!app.unwritable_folder()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, log_colours().error);
    wrapped_text(unwritable_folder_text(app.settings().language, *app.unwritable_folder()));
    ImGui::PopStyleColor();
    vertical_space(6.0f, scale);
}

// The progress bar: a tool's transfer while one is fetched, else the shown item's figures.
void draw_progress_row(MainWindow& window, const App& app) {
    if (const QueueItem* item = app.shown_item()) {
        draw_item_bar(window, *item, app.settings().language, ImVec2(-FLT_MIN, 0.0f));
        return;
    }
    const Activity& install = app.install_activity();
    const std::string figures =
        !install.bar_text.empty()
            ? install.bar_text
            : progress_bar_text(install.progress, app.is_downloading() || app.is_installing(),
                                install.speed, install.eta, t(app, "eta"),
                                app.playlist_item_text());
    push_bar_colours();  // the figures read over the fill and the rest alike
    progress_bar(std::clamp(install.progress, 0.0f, 1.0f), ImVec2(-FLT_MIN, 0.0f), figures);
    ImGui::PopStyleColor(kBarColourCount);
}

float min_log_height() {
    return ImGui::GetTextLineHeight() * kLogMinRows + ImGui::GetStyle().FramePadding.y * 2.0f;
}

// The log's label, then the log view, which fills the rest of the window but for the card of
// the link below it.
void draw_log_rows(MainWindow& window, App& app, float scale) {
    text(t(app, "log_output"));
    vertical_space(6.0f, scale);
    const float min_log_h = min_log_height();
    // The first start's line about missing tools comes last, where it moves nothing above it.
    const float card_h =
        probe_card_height(app) + choice_panel_height(app) + missing_tools_height(app);
    draw_log_view(window, app, std::max(ImGui::GetContentRegionAvail().y - card_h, min_log_h));
    draw_probe_card(app);
    draw_choice_panel(app, window.focus);
    draw_missing_tools(app, window.focus);
}

// The height of the log's label and of the log at its smallest, with the card.
float log_rows_min_height(const App& app, float scale) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return ImGui::GetTextLineHeight() + style.ItemSpacing.y + 6.0f * scale + min_log_height() +
           probe_card_height(app) + style.ItemSpacing.y;
}

float splitter_height() {
    return ImGui::GetStyle().ItemSpacing.y * 3.0f;  // the bar and the spacing after it
}

// What the rows below the options need at least: the status, the bar, the queue's line, two
// rows, the splitter and the log at its smallest.
float below_options_min_height(const App& app, float scale) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetFrameHeight() + style.ItemSpacing.y;
    const float rows = queue_rows_min_height(app);
    return 10.0f * scale + line + 6.0f * scale + line + 12.0f * scale + ImGui::GetTextLineHeight() +
           style.ItemSpacing.y + rows + (rows > 0.0f ? splitter_height() : 0.0f) +
           log_rows_min_height(app, scale) + style.WindowPadding.y;
}

// The options in a pane of their own, as tall as they need but for what the queue and the log
// below need at least; the rest scrolls.
void draw_options_pane(MainWindow& window, App& app, float scale) {
    if (!ImGui::GetStateStorage()->GetBool(ImGui::GetID("###options"))) return;
    const float room = ImGui::GetContentRegionAvail().y - below_options_min_height(app, scale);
    const ImGuiWindow* last =
        window.options_window_id ? ImGui::FindWindowByID(window.options_window_id) : nullptr;
    const float needed =
        last ? last->ContentSize.y + ImGui::GetStyle().WindowPadding.y * 2.0f : room;
    const float height =
        std::max(std::min(needed, room), ImGui::GetFrameHeightWithSpacing() * 2.0f);
    ImGui::BeginChild("##options_pane", ImVec2(-FLT_MIN, height), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    window.options_window_id = ImGui::GetCurrentWindow()->ID;
    draw_options_section(app, window.focus, window.picker_open,
                         std::exchange(window.options_scroll_to, {}));
    ImGui::EndChild();
}

void draw_main_window(MainWindow& window, App& app) {
    const float scale = window.ui_scale;
    if (std::exchange(window.open_options, false)) ImGui::SetNextItemOpen(true);
    draw_options_header(app, window.focus);
    ImGui::SameLine();
    draw_language_row(window, app);
    vertical_space(6.0f, scale);
    draw_url_row(window, app);
    vertical_space(6.0f, scale);
    draw_folder_row(window, app);
    vertical_space(6.0f, scale);
    draw_action_row(window, app);
    draw_options_pane(window, app, scale);
    vertical_space(10.0f, scale);
    draw_folder_warning(app, scale);
    draw_status_row(window, app);
    vertical_space(6.0f, scale);
    draw_progress_row(window, app);
    vertical_space(12.0f, scale);
    draw_queue_controls(window, app);
    // The rows take what the log can spare beyond its smallest height.
    const float room =
        ImGui::GetContentRegionAvail().y - log_rows_min_height(app, scale) - splitter_height();
    const float rows_h = queue_rows_height(window, app, room);
    if (draw_queue_rows(window, app, rows_h))
        draw_queue_splitter(window, rows_h, queue_rows_min_height(app), room);
    draw_log_rows(window, app, scale);
}

// Copy and Copy all, on the log's selection or all of it.
void draw_log_menu(MainWindow& window, const App& app) {
    const LogViewState& view = window.log_view;
    const ImVec2 size(menu_entry_width(ContextMenu::Target::Log, app.settings().language), 0.0f);
    ImGui::BeginDisabled(view.selection.empty());
    if (button(t(app, "copy"), "copy", size)) {
        const std::string_view selected =
            selected_text(app.shown_log().text, view.lines, view.selection);
        if (!selected.empty()) copy_text(window, app, selected);
        window.menu.close();
    }
    ImGui::EndDisabled();
    if (button(t(app, "copy_all"), "copy_all", size)) {
        if (const std::string& log = app.shown_log().text; !log.empty())
            copy_text(window, app, log);
        window.menu.close();
    }
}

// Copy report, on the row the menu opened on.
void draw_row_menu(MainWindow& window, const App& app) {
    const ImVec2 size(menu_entry_width(ContextMenu::Target::Row, app.settings().language), 0.0f);
    if (button(t(app, "copy_report"), "copy_report", size)) {
        if (const std::string report = app.item_report(window.menu.item); !report.empty())
            copy_text(window, app, report);
        window.menu.close();
    }
}

// Copy, on the whole status line.
void draw_status_menu(MainWindow& window, const App& app) {
    const ImVec2 size(menu_entry_width(ContextMenu::Target::Status, app.settings().language), 0.0f);
    if (button(t(app, "copy"), "copy", size)) {
        copy_text(window, app, app.status_line());
        window.menu.close();
    }
}

// Copy, Cut and Paste, on what was selected in the field when the menu opened, else on all
// of it.
void draw_field_menu(MainWindow& window, App& app) {
    ContextMenu& menu = window.menu;
    std::string* field = menu.target == ContextMenu::Target::Url ? &app.edit_settings().url
                         : menu.target == ContextMenu::Target::OutputFolder
                             ? &app.edit_settings().output_directory
                             : nullptr;
    TextRange range{0, field ? field->size() : 0};
    if (field && menu.selection && menu.selection->begin < menu.selection->end &&
        menu.selection->end <= field->size())
        range = *menu.selection;
    const auto part = [&] { return field->substr(range.begin, range.end - range.begin); };
    const ImVec2 size(menu_entry_width(ContextMenu::Target::Url, app.settings().language), 0.0f);

    if (button(t(app, "copy"), "copy", size)) {
        if (field && range.end > range.begin) copy_text(window, app, part());
        menu.close();
    }
    if (button(t(app, "cut"), "cut", size)) {
        if (field && range.end > range.begin) {
            copy_text(window, app, part());
            field->erase(range.begin, range.end - range.begin);
        }
        menu.close();
    }
    if (button(t(app, "paste"), "paste", size)) {
        if (auto pasted =
                app.services().read_clipboard ? app.services().read_clipboard() : std::nullopt;
            pasted && field) {
            field->replace(range.begin, range.end - range.begin, *pasted);
            unquote_field(*field);
            if (field == &app.edit_settings().url) note_link_pasted(app);
        }
        menu.close();
    }
}

bool any_click_this_frame() {
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        if (ImGui::IsMouseClicked(button)) return true;
    return false;
}

// The open menu in a window of its own above the panel.
void draw_context_menu(MainWindow& window, App& app) {
    ContextMenu& menu = window.menu;
    // A click outside the area the menu had in an earlier frame closes it; so does Escape.
    if (any_click_this_frame() && menu.rect && ImGui::IsMousePosValid()) {
        const ImVec2 mouse = ImGui::GetMousePos();
        if (!menu.rect->contains({mouse.x, mouse.y})) menu.close();
    }
    if (menu.open() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        menu.close();
    if (!menu.pos) return;

    ImGui::SetNextWindowPos({menu.pos->x, menu.pos->y});
    constexpr ImGuiWindowFlags kMenuFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    ImGui::Begin("##text_context_menu", nullptr, kMenuFlags);
    if (menu.target == ContextMenu::Target::Log)
        draw_log_menu(window, app);
    else if (menu.target == ContextMenu::Target::Status)
        draw_status_menu(window, app);
    else if (menu.target == ContextMenu::Target::Row)
        draw_row_menu(window, app);
    else
        draw_field_menu(window, app);
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // An entry that closed the menu also forgot its area; keeping it would make the next
    // secondary click on a field close a menu that is no longer there instead of opening one.
    if (menu.pos) menu.rect = Rect{min.x, min.y, min.x + size.x, min.y + size.y};
}

}  // namespace

void draw_frame(MainWindow& window, App& app) {
    if (const bool dark = theme_is_dark(app.settings().theme, window.system_scheme);
        !style_has_theme(ImGui::GetStyle(), dark))
        apply_theme(ImGui::GetStyle(), dark);  // also after the fonts' rebuild made a fresh style
    app.drain_job_events();
    begin_focus_frame(window.focus);
    poll_link_probe(app);
    app.poll_tools();
    window.animating = false;

    // The central panel: one undecorated window covering the whole viewport.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kPanelFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus |
        ImGuiWindowFlags_NoBackground;  // the frame is cleared with its colour
    if (ImGui::Begin("##central_panel", nullptr, kPanelFlags)) draw_main_window(window, app);
    ImGui::End();
    // In the ring: the view hides the window below it.
    if (draw_history_view(window.history, app, window.focus)) window.animating = true;
    end_focus_frame(window.focus, window.queue_view.shown_rows);

    draw_context_menu(window, app);
    draw_quit_question(window, app);
    if (window.log_note) {
        app.append_to_shown_log(*window.log_note);
        window.log_note.reset();
    }
    app.save_settings_if_changed();
}

}  // namespace korvane
