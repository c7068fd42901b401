/*
 * Draws the main window, its log view and the context menu's buttons with Dear ImGui, anew in each
 * frame. Widgets edit the App's fields directly, and a click calls the matching action during
 * drawing, so rows further down already show its effect: pressing the install button turns the
 * action button into Cancel in the same frame. The helpers at the top measure captions, because
 * rows aligned to the right edge need their width before they are drawn. draw_main_window ends
 * with draw_log_view and then clears log_changed, which the log view reads to decide whether to
 * scroll.
 */
#include <imgui.h>
#include <imgui_internal.h>  // BeginComboPreview, SetNextWindowScroll
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>
#include <string_view>

#include "app/app.h"

namespace korvane {

namespace {

constexpr std::array<std::string_view, 4> kFormats{"mp4", "webm", "mkv", "avi"};
constexpr std::array<std::string_view, 6> kQualities{"best", "1080p", "720p",
                                                     "480p", "360p",  "worst"};
constexpr int kLogRows = 16;
// In points, multiplied by ui_scale where it is used: at a scale of 1.5 the field is 705 pixels
// wide.
constexpr float kFolderFieldMinWidth = 470.0f;

void text(std::string_view s) {
    // Passing the end pointer means the view needs no terminating zero, and a "%" in a status or
    // log line is shown as it is, not read as a format.
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

float text_width(std::string_view s) {
    return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
}

float button_width(std::string_view caption) {
    // Has to match the width ImGui gives a button by itself, the caption plus the frame padding on
    // both sides; otherwise buttons placed from the right edge would miss it.
    return text_width(caption) + ImGui::GetStyle().FramePadding.x * 2.0f;
}

// Wide enough for every entry and for the face, with the arrow.
template <typename Texts>
float combo_width(const Texts& entries, std::string_view face) {
    // The face counts too, as it may be a value from the settings that is not among the entries.
    float widest = text_width(face);
    for (std::string_view entry : entries)
        widest = std::max(widest, text_width(entry));
    // ImGui's arrow button is a square as wide as the frame is high.
    return widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
}

void vertical_space(float points, float scale) {
    // Added to the item spacing that ImGui has already put below the last row.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points * scale);
}

// A combo box over fixed texts whose face shows value as it is, even when no entry matches.
template <std::size_t N>
void text_combo(const char* scope, std::string& value,
                const std::array<std::string_view, N>& entries) {
    // Each combo box here uses the same "##combo" label, so the scope is what keeps their IDs
    // apart.
    ImGui::PushID(scope);
    ImGui::SetNextItemWidth(combo_width(entries, value));
    if (ImGui::BeginCombo("##combo", "", ImGuiComboFlags_CustomPreview)) {
        for (std::size_t i = 0; i < N; ++i) {
            const std::string entry(entries[i]);
            ImGui::PushID(static_cast<int>(i));
            // A value outside the list leaves every entry unmarked and survives until the user
            // picks another one.
            if (ImGui::Selectable(entry.c_str(), value == entry) && value != entry) value = entry;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Drawn by hand: the toolkit's own face would hide anything after a "##".
    if (ImGui::BeginComboPreview()) {
        text(value);
        ImGui::EndComboPreview();
    }
    ImGui::PopID();
}

// A secondary click on the item just drawn, also while another field is being edited.
bool item_secondary_clicked() {
    return ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
           ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

}  // namespace

void App::draw_main_window() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Relative to the window, like the positions that SetCursorPosX and SameLine take.
    const float right_edge = ImGui::GetWindowContentRegionMax().x;
    // Looks the language up at each call, so a choice made in the language row applies to the rows
    // below in the same frame. It returns a string so that an ID suffix can be appended.
    const auto t = [this](std::string_view key) { return std::string(tr(language, key)); };
    const auto open_menu_on_secondary_click = [this](const char* target) {
        if (!item_secondary_clicked()) return;
        // The menu is anchored to the field's upper left corner, not to the mouse.
        const ImVec2 corner = ImGui::GetItemRectMin();
        context_menu_pos = Point{corner.x, corner.y};
        context_menu_target = target;
    };

    // 1. Language row, laid out from the right edge leftwards.
    {
        const std::string install = t("install_tools");
        const std::string label = t("language");
        // Each language is named in itself on the face.
        const std::string face = language == Language::Japanese
                                     ? std::string(tr(Language::Japanese, "japanese"))
                                     : std::string(tr(Language::English, "english"));
        const std::array<std::string, 2> entries{t("english"), t("japanese")};
        const float combo_w = combo_width(entries, face);
        const float gap = style.ItemSpacing.x;
        // Sums the same gaps that the SameLine calls below use; changing one without the other
        // moves the row off the right edge.
        const float row_w =
            button_width(install) + gap + 6.0f * ui_scale + text_width(label) + gap + combo_w;
        ImGui::AlignTextToFramePadding();
        // In a window narrower than the row, right_edge - row_w can fall left of the margin. The
        // row then starts at the margin and runs over on the right, so the install button stays
        // reachable.
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_edge - row_w));
        ImGui::BeginDisabled(is_downloading || is_installing);
        // ImGui takes the ID from the part after "###" alone, so the button remains the same item
        // when its caption changes with the language.
        if (ImGui::Button((install + "###install_tools").c_str())) install_tools();
        ImGui::EndDisabled();
        ImGui::SameLine(0.0f, gap + 6.0f * ui_scale);
        text(label);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(combo_w);
        if (ImGui::BeginCombo("##language", face.c_str())) {
            constexpr std::array<Language, 2> kLanguages{Language::English, Language::Japanese};
            for (std::size_t i = 0; i < kLanguages.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(entries[i].c_str(), language == kLanguages[i]))
                    language = kLanguages[i];
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    vertical_space(6.0f, ui_scale);

    // 2. URL row.
    ImGui::AlignTextToFramePadding();
    text(t("url"));
    ImGui::SameLine();
    // A tiny negative width makes the field reach to the right edge of the content.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##url", "https://...", &url);
    open_menu_on_secondary_click("url");
    vertical_space(6.0f, ui_scale);

    // 3. Output-folder row.
    ImGui::AlignTextToFramePadding();
    text(t("output_folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kFolderFieldMinWidth * ui_scale);
    ImGui::InputText("##output", &output_directory);
    open_menu_on_secondary_click("output");
    ImGui::SameLine();
    // An empty pick_folder leaves the button visible but without effect. A cancelled choice keeps
    // the present folder.
    if (ImGui::Button((t("browse") + "###browse").c_str()) && services.pick_folder) {
        if (auto folder = services.pick_folder(tr(language, "select_output_folder")))
            output_directory = std::move(*folder);
    }
    vertical_space(6.0f, ui_scale);

    // 4. Format and quality on the left; the action button at the right edge.
    ImGui::AlignTextToFramePadding();
    text(t("format"));
    ImGui::SameLine();
    text_combo("format", video_format, kFormats);
    ImGui::SameLine();
    text(t("quality"));
    ImGui::SameLine();
    text_combo("quality", video_quality, kQualities);
    {
        // The caption is decided before the click; the label after it.
        // While tools install, the button is their Cancel: no download can start meanwhile.
        const bool was_downloading = is_downloading;
        const bool was_installing = is_installing;
        const std::string caption = t(was_downloading || was_installing ? "cancel" : "download");
        const float button_x = right_edge - button_width(caption);
        ImGui::SameLine(button_x);
        if (ImGui::Button((caption + "###action").c_str())) {
            // Tests the values from before the click, so the action is the one the caption
            // promised.
            if (was_installing)
                cancel_install();
            else if (was_downloading)
                cancel_download();
            else
                start_download();
        }
        // Reads the flag anew: a start refused for an empty URL or folder shows no label, while a
        // successful one shows it at once.
        if (is_downloading) {
            const std::string label = t("downloading");
            ImGui::SameLine(button_x - style.ItemSpacing.x - text_width(label));
            text(label);
        }
    }
    vertical_space(10.0f, ui_scale);

    // 5. Status row; a long error wraps inside the window.
    ImGui::AlignTextToFramePadding();
    text(t("status"));
    ImGui::SameLine();
    // A position of 0 wraps at the right end of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    text(status);
    ImGui::PopTextWrapPos();
    vertical_space(6.0f, ui_scale);

    // 6. Progress bar with the whole percentage.
    const float fraction = std::clamp(progress, 0.0f, 1.0f);
    const std::string percent = progress_text.empty()
                                    ? std::to_string(static_cast<int>(fraction * 100.0f)) + "%"
                                    : progress_text;
    ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0.0f), percent.c_str());
    vertical_space(12.0f, ui_scale);

    // 7.
    text(t("log_output"));
    vertical_space(6.0f, ui_scale);

    // 8. The log view: only the visible rows are drawn, whatever the log's length.
    draw_log_view();

    // 9.
    log_changed = false;
}

void App::draw_log_view() {
    // Comes first: the content height and the rows below are taken from the index, which must
    // match the present log.
    log_lines.update(log);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_h = ImGui::GetTextLineHeight();
    const float content_h = row_h * static_cast<float>(log_lines.line_count());
    const float view_h = row_h * kLogRows + style.FramePadding.y * 2.0f;

    // The content height is known up front, so the view can stick to its end in this frame.
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, content_h));
    // The -1 leaves the horizontal scroll alone. content_h is more than can be scrolled, and ImGui
    // limits it to the last full view. Without a change to the log, the user's own scroll position
    // is kept.
    if (log_changed) ImGui::SetNextWindowScroll(ImVec2(-1.0f, content_h));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
    ImGui::BeginChild("##log", ImVec2(-FLT_MIN, view_h), false, ImGuiWindowFlags_NoNav);
    // Rows must be exactly row_h apart, since both content_h and the clipper count on it: 1000
    // lines of 16 pixels make 16000.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    ImGuiListClipper clipper;
    // Given the row height, the clipper can work out the visible range without measuring a row
    // first.
    clipper.Begin(static_cast<int>(log_lines.line_count()), row_h);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            text(log_lines.line(log, static_cast<std::size_t>(i)));
    clipper.End();
    ImGui::PopStyleVar();
    // ImGui requires this call whatever BeginChild returned, which is why its result is not looked
    // at.
    ImGui::EndChild();
    // The two pushed before BeginChild; the item spacing was already popped inside the child.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

// Each button closes the menu even when it had nothing to act on. With no field as target, copy
// and cut do nothing else, and paste reads the clipboard but drops the text.
void App::draw_context_menu() {
    std::string* field = context_menu_target == "url"      ? &url
                         : context_menu_target == "output" ? &output_directory
                                                           : nullptr;
    const std::string copy(tr(language, "copy"));
    const std::string cut(tr(language, "cut"));
    const std::string paste(tr(language, "paste"));
    // All three buttons take the widest caption's width; a height of 0 means the default one.
    const ImVec2 size(std::max({button_width(copy), button_width(cut), button_width(paste)}), 0.0f);
    const auto close = [this] {
        // context_menu_open() looks at this position, so resetting it is what closes the menu.
        context_menu_pos.reset();
        context_menu_rect.reset();
    };

    if (ImGui::Button(copy.c_str(), size)) {
        // An empty field leaves the clipboard's content alone.
        if (field && !field->empty()) ImGui::SetClipboardText(field->c_str());
        close();
    }
    if (ImGui::Button(cut.c_str(), size)) {
        if (field) {
            if (!field->empty()) ImGui::SetClipboardText(field->c_str());
            field->clear();
        }
        close();
    }
    if (ImGui::Button(paste.c_str(), size)) {
        // Paste replaces the whole field. A missing reader counts as a clipboard without text, and
        // the field then stays as it is.
        if (auto text = services.read_clipboard ? services.read_clipboard() : std::nullopt;
            text && field)
            *field = std::move(*text);
        close();
    }
}

}  // namespace korvane
