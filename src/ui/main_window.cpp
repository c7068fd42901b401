#include <imgui.h>
#include <imgui_internal.h>  // BeginComboPreview, SetNextWindowScroll
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/progress_bar_text.h"
#include "common/text.h"
#include "download/format_selector.h"

namespace korvane {

namespace {

constexpr std::array<std::string_view, 6> kFormats{"mp4", "webm", "mkv", "avi", "mp3", "m4a"};
constexpr std::array<std::string_view, 6> kQualities{"best", "1080p", "720p",
                                                     "480p", "360p",  "worst"};
// For the sound alone only these mean something; a height counts as "best".
constexpr std::array<std::string_view, 2> kAudioQualities{"best", "worst"};
constexpr int kLogMinRows = 3;  // the log keeps this many rows when the window is small
constexpr std::array<std::string_view, 3> kFieldMenu{"copy", "cut", "paste"};
constexpr std::array<std::string_view, 2> kLogMenu{"copy", "copy_all"};

void text(std::string_view s) {
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

float text_width(std::string_view s) {
    return ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
}

float button_width(std::string_view caption) {
    return text_width(caption) + ImGui::GetStyle().FramePadding.x * 2.0f;
}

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
template <std::size_t N>
void text_combo(const char* scope, std::string& value,
                const std::array<std::string_view, N>& entries, std::string_view face) {
    ImGui::PushID(scope);
    ImGui::SetNextItemWidth(combo_width(entries, face));
    if (ImGui::BeginCombo("##combo", "", ImGuiComboFlags_CustomPreview)) {
        for (std::size_t i = 0; i < N; ++i) {
            const std::string entry(entries[i]);
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(entry.c_str(), face == entry) && value != entry) value = entry;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Drawn by hand: the toolkit's own face would hide anything after a "##".
    if (ImGui::BeginComboPreview()) {
        text(face);
        ImGui::EndComboPreview();
    }
    ImGui::PopID();
}

// A secondary click on the item just drawn, also while another field is being edited.
bool item_secondary_clicked() {
    return ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
           ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// The width of the widest entry of a context menu, in the current language.
template <typename Keys>
float menu_button_width(const Keys& keys, Language language) {
    float widest = 0.0f;
    for (std::string_view key : keys)
        widest = std::max(widest, button_width(tr(language, key)));
    return widest;
}

// The menu's top-left corner: at the pointer, or flipped to the pointer's other side where
// the window's edge would cut it off.
template <typename Keys>
Point menu_position(ImVec2 pointer, const Keys& keys, Language language) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float n = static_cast<float>(keys.size());
    const ImVec2 size(menu_button_width(keys, language) + style.WindowPadding.x * 2.0f,
                      n * ImGui::GetFrameHeight() + (n - 1.0f) * style.ItemSpacing.y +
                          style.WindowPadding.y * 2.0f);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 min = viewport->WorkPos;
    const ImVec2 max(min.x + viewport->WorkSize.x, min.y + viewport->WorkSize.y);
    Point at{pointer.x, pointer.y};
    if (at.x + size.x > max.x) at.x = std::max(min.x, at.x - size.x);
    if (at.y + size.y > max.y) at.y = std::max(min.y, at.y - size.y);
    return at;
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

// Where the text of a log line is cut by x (points from the line's start), at the nearer
// side of the character under it.
std::size_t column_at(std::string_view line, float x) {
    const ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    float left = 0.0f;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t n = leading_char_length(line.substr(i));
        const float w =
            font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data() + i, line.data() + i + n).x;
        if (x < left + w / 2.0f) return i;
        left += w;
        i += n;
    }
    return line.size();
}

float prefix_width(std::string_view line, std::size_t column) {
    column = std::min(column, line.size());
    return ImGui::GetFont()
        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, line.data(), line.data() + column)
        .x;
}

}  // namespace

void App::draw_main_window() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right_edge = ImGui::GetWindowContentRegionMax().x;
    const auto t = [this](std::string_view key) { return std::string(tr(language, key)); };
    // A field's menu opens at the pointer and remembers what of the field was selected.
    const auto open_menu_on_secondary_click = [this](MenuTarget target, const std::string& field) {
        if (!item_secondary_clicked()) return;
        context_menu_pos = menu_position(ImGui::GetMousePos(), kFieldMenu, language);
        context_menu_target = target;
        context_menu_selection = field_selection(field);
    };
    const bool download_enabled = !is_downloading;  // the action button offers Download
    constexpr ImGuiInputTextFlags kFieldFlags = ImGuiInputTextFlags_CallbackEdit;

    // The language row, laid out from the right edge leftwards.
    {
        const std::string install = t("install_tools");
        const std::string label = t("language");
        // Each language is named in itself, on the face and in the list, whatever the window's
        // language, so that a user who cannot read one finds the way back to the other.
        const std::array<std::string, 2> entries{std::string(tr(Language::English, "english")),
                                                 std::string(tr(Language::Japanese, "japanese"))};
        const std::string& face = entries[language == Language::Japanese ? 1 : 0];
        const float combo_w = combo_width(entries, face);
        const float gap = style.ItemSpacing.x;
        const float row_w =
            button_width(install) + gap + 6.0f * ui_scale + text_width(label) + gap + combo_w;
        ImGui::AlignTextToFramePadding();
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right_edge - row_w));
        ImGui::BeginDisabled(is_downloading || is_installing);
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

    // The URL row.
    ImGui::AlignTextToFramePadding();
    text(t("url"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool entered = ImGui::InputTextWithHint(
        "##url", "https://...", &url, kFieldFlags | ImGuiInputTextFlags_EnterReturnsTrue,
        unquote_on_edit);
    open_menu_on_secondary_click(MenuTarget::Url, url);
    if (entered && download_enabled) start_download();
    vertical_space(6.0f, ui_scale);

    // The output-folder row: the field takes what Browse leaves of the row.
    ImGui::AlignTextToFramePadding();
    text(t("output_folder"));
    ImGui::SameLine();
    const std::string browse = t("browse");
    ImGui::SetNextItemWidth(-(button_width(browse) + style.ItemSpacing.x));
    ImGui::InputText("##output", &output_directory, kFieldFlags, unquote_on_edit);
    open_menu_on_secondary_click(MenuTarget::OutputFolder, output_directory);
    ImGui::SameLine();
    if (ImGui::Button((browse + "###browse").c_str()) && services.pick_folder) {
        if (auto folder = services.pick_folder(tr(language, "select_output_folder")))
            output_directory = std::move(*folder);
    }
    vertical_space(6.0f, ui_scale);

    // Format and quality on the left; the action button at the right edge.
    ImGui::AlignTextToFramePadding();
    text(t("format"));
    ImGui::SameLine();
    text_combo("format", video_format, kFormats, video_format);
    ImGui::SameLine();
    text(t("quality"));
    ImGui::SameLine();
    if (is_audio_format(video_format)) {
        // The quality the sound will be fetched at; a height stays stored for the video formats.
        text_combo("quality", video_quality, kAudioQualities,
                   video_quality == "worst" ? "worst" : "best");
    } else {
        text_combo("quality", video_quality, kQualities, video_quality);
    }
    {
        // The caption is decided before the click; the label after it.
        // While tools install, the button is their Cancel: no download can start meanwhile.
        const bool was_downloading = is_downloading;
        const bool was_installing = is_installing;
        const std::string caption = t(was_downloading || was_installing ? "cancel" : "download");
        const float button_x = right_edge - button_width(caption);
        ImGui::SameLine(button_x);
        if (ImGui::Button((caption + "###action").c_str())) {
            if (was_installing)
                cancel_install();
            else if (was_downloading)
                cancel_download();
            else
                start_download();
        }
        if (is_downloading) {
            const std::string label = t("downloading");
            ImGui::SameLine(button_x - style.ItemSpacing.x - text_width(label));
            text(label);
        }
    }
    vertical_space(10.0f, ui_scale);

    // The status row; a long error wraps inside the window.
    ImGui::AlignTextToFramePadding();
    text(t("status"));
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    text(status);
    ImGui::PopTextWrapPos();
    vertical_space(6.0f, ui_scale);

    // The progress bar: a tool's transfer while one is fetched, else the download's figures.
    const std::string figures =
        !progress_text.empty()
            ? progress_text
            : progress_bar_text(progress, is_downloading || is_installing, progress_speed,
                                progress_eta, t("eta"), playlist_item_text());
    ImGui::ProgressBar(std::clamp(progress, 0.0f, 1.0f), ImVec2(-FLT_MIN, 0.0f), figures.c_str());
    vertical_space(12.0f, ui_scale);

    // The log's label, then the log view, which fills the rest of the window; only its
    // visible rows are drawn.
    text(t("log_output"));
    vertical_space(6.0f, ui_scale);

    const float min_log_h = ImGui::GetTextLineHeight() * kLogMinRows + style.FramePadding.y * 2.0f;
    draw_log_view(std::max(ImGui::GetContentRegionAvail().y, min_log_h));

    // This frame has shown what the log gained.
    log_changed = false;
}

void App::draw_log_view(float height) {
    LogViewState& view = log_view;
    if (view.lines.update(log)) {  // a new log: nothing of the old one is selected
        view.selection = {};
        view.selecting = false;
        view.follow_end = true;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiIO& io = ImGui::GetIO();
    const float row_h = ImGui::GetTextLineHeight();
    const std::size_t line_count = view.lines.line_count();
    const float content_h = row_h * static_cast<float>(line_count);

    // The longest line sets the width to scroll across; measured again only when it changes.
    const std::size_t longest = view.lines.longest_line();
    const std::string_view longest_text = view.lines.line(log, longest);
    const ImFont* font = ImGui::GetFont();
    if (longest != view.measured_line || longest_text.size() != view.measured_length ||
        ImGui::GetFontSize() != view.measured_font_size ||
        font->Glyphs.Size != view.measured_glyph_count) {
        view.longest_width = prefix_width(longest_text, longest_text.size());
        view.measured_line = longest;
        view.measured_length = longest_text.size();
        view.measured_font_size = ImGui::GetFontSize();
        view.measured_glyph_count = font->Glyphs.Size;
    }

    // Follow the end while the view is at the end, unless the user scrolls it in this frame.
    const ImGuiWindow* last = view.window_id ? ImGui::FindWindowByID(view.window_id) : nullptr;
    const bool user_scrolls = last && last->ScrollTarget.y != FLT_MAX;
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, content_h));  // width: from what is drawn
    if (view.follow_end && !user_scrolls) ImGui::SetNextWindowScroll(ImVec2(-1.0f, content_h));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
    ImGui::BeginChild("##log", ImVec2(-FLT_MIN, height), false,
                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_HorizontalScrollbar |
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    view.window_id = window->ID;
    const ImVec2 origin = ImGui::GetCursorScreenPos();  // the first line's top-left

    const auto position_at = [&](ImVec2 at) -> LogPosition {
        if (at.y < origin.y) return {0, 0};
        const auto line = static_cast<std::size_t>((at.y - origin.y) / row_h);
        if (line >= line_count) return view.lines.end_position(log);
        return {line, column_at(view.lines.line(log, line), at.x - origin.x)};
    };
    const auto copy_selection = [&] {
        const std::string_view selected = selected_text(log, view.lines, view.selection);
        if (!selected.empty()) ImGui::SetClipboardText(std::string(selected).c_str());
    };

    // The visible area is one item that takes the clicks and drags of a selection; it leaves
    // the width to scroll across alone.
    const ImRect area = window->InnerRect;
    const ImVec2 keep_max = window->DC.CursorMaxPos;
    ImGui::SetCursorScreenPos(area.Min);
    ImGui::InvisibleButton(
        "##log_area", ImVec2(std::max(1.0f, area.GetWidth()), std::max(1.0f, area.GetHeight())));
    window->DC.CursorMaxPos = keep_max;
    if (ImGui::IsItemActivated()) {
        const LogPosition at = position_at(io.MousePos);
        if (io.MouseDoubleClicked[ImGuiMouseButton_Left])
            view.selection = word_at(view.lines.line(log, std::min(at.line, line_count - 1)),
                                     at.line, at.column);
        else if (io.KeyShift)
            view.selection.cursor = at;
        else
            view.selection = {at, at};
        view.selecting = true;
    } else if (ImGui::IsItemActive() && view.selecting) {
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            view.selection.cursor = position_at(io.MousePos);
        // Dragged past an edge: the view scrolls towards it, faster the farther out.
        const auto towards = [](float below, float above) {
            return below > 0.0f ? -below : above > 0.0f ? above : 0.0f;
        };
        const float dy = towards(area.Min.y - io.MousePos.y, io.MousePos.y - area.Max.y);
        const float dx = towards(area.Min.x - io.MousePos.x, io.MousePos.x - area.Max.x);
        if (dy != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + dy * 0.5f);
        if (dx != 0.0f) ImGui::SetScrollX(ImGui::GetScrollX() + dx * 0.5f);
    } else {
        view.selecting = false;
    }
    const bool open_menu = item_secondary_clicked();  // opened below, in the window's style
    if (ImGui::IsWindowFocused() && io.KeyCtrl && !io.KeyAlt) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false))
            view.selection = select_all(log, view.lines);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) copy_selection();
    }

    ImGui::SetCursorScreenPos(origin);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    const ImU32 selected_bg = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    const float line_break_w = ImGui::CalcTextSize(" ").x;  // a selected line end shows as this
    const LogPosition begin = view.selection.begin();
    const LogPosition end = view.selection.end();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(line_count), row_h);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const std::string_view line = view.lines.line(log, n);
            if (view.selection.covers_line(n)) {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const float x0 = n == begin.line ? prefix_width(line, begin.column) : 0.0f;
                const float x1 = n == end.line ? prefix_width(line, end.column)
                                               : prefix_width(line, line.size()) + line_break_w;
                if (x1 > x0)
                    window->DrawList->AddRectFilled(ImVec2(at.x + x0, at.y),
                                                    ImVec2(at.x + x1, at.y + row_h), selected_bg);
            }
            text(line);
        }
    }
    clipper.End();
    ImGui::PopStyleVar();
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, origin.x + view.longest_width);

    view.follow_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();

    if (open_menu) {
        context_menu_pos = menu_position(io.MousePos, kLogMenu, language);
        context_menu_target = MenuTarget::Log;
        context_menu_selection.reset();
    }
}

void App::draw_context_menu() {
    const auto close = [this] {
        context_menu_pos.reset();
        context_menu_rect.reset();
    };

    if (context_menu_target == MenuTarget::Log) {
        const std::string copy(tr(language, "copy"));
        const std::string copy_all(tr(language, "copy_all"));
        const ImVec2 size(menu_button_width(kLogMenu, language), 0.0f);
        ImGui::BeginDisabled(log_view.selection.empty());
        if (ImGui::Button(copy.c_str(), size)) {
            const std::string selected(selected_text(log, log_view.lines, log_view.selection));
            if (!selected.empty()) ImGui::SetClipboardText(selected.c_str());
            close();
        }
        ImGui::EndDisabled();
        if (ImGui::Button(copy_all.c_str(), size)) {
            if (!log.empty()) ImGui::SetClipboardText(log.c_str());
            close();
        }
        return;
    }

    std::string* field = context_menu_target == MenuTarget::Url            ? &url
                         : context_menu_target == MenuTarget::OutputFolder ? &output_directory
                                                                           : nullptr;
    // The entries act on what was selected in the field when the menu opened, else on all of it.
    TextRange range{0, field ? field->size() : 0};
    if (field && context_menu_selection &&
        context_menu_selection->begin < context_menu_selection->end &&
        context_menu_selection->end <= field->size())
        range = *context_menu_selection;
    const auto part = [&] { return field->substr(range.begin, range.end - range.begin); };
    const std::string copy(tr(language, "copy"));
    const std::string cut(tr(language, "cut"));
    const std::string paste(tr(language, "paste"));
    const ImVec2 size(menu_button_width(kFieldMenu, language), 0.0f);

    if (ImGui::Button(copy.c_str(), size)) {
        if (field && range.end > range.begin) ImGui::SetClipboardText(part().c_str());
        close();
    }
    if (ImGui::Button(cut.c_str(), size)) {
        if (field && range.end > range.begin) {
            ImGui::SetClipboardText(part().c_str());
            field->erase(range.begin, range.end - range.begin);
        }
        close();
    }
    if (ImGui::Button(paste.c_str(), size)) {
        if (auto text = services.read_clipboard ? services.read_clipboard() : std::nullopt;
            text && field) {
            field->replace(range.begin, range.end - range.begin, *text);
            unquote_field(*field);
        }
        close();
    }
}

}  // namespace korvane
