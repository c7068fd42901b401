#include "ui/options_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <array>
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/subtitle_languages.h"
#include "common/text.h"
#include "download/download_options.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

void label(const App& app, std::string_view key) {
    label_text(t(app, key));
}

// A list of choices named by catalogue keys (or shown as they are when raw), in the enum's
// order; the id stays when the language changes.
template <typename Choice, std::size_t N>
void choice_combo(const App& app, const char* id, Choice& value,
                  const std::array<std::string_view, N>& keys, bool raw = false) {
    const auto face = [&](std::size_t i) { return raw ? std::string(keys[i]) : t(app, keys[i]); };
    const std::size_t current = static_cast<std::size_t>(value);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (!begin_combo(id, face(current))) return;
    for (std::size_t i = 0; i < N; ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (selectable(face(i), i == current)) value = static_cast<Choice>(i);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void text_field(const App& app, std::string_view key, const char* id, std::string& value,
                const char* hint) {
    label(app, key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    input_text_with_hint(id, hint, value);
}

// The cookies.txt path, typed or chosen with the system's picker: Choose... waits while a
// picker is up, and the answer comes in a later frame where the picker runs beside the window.
void cookies_file_row(App& app, bool picker_open) {
    label(app, "cookies_file");
    const std::string choose = t(app, "choose_file");
    ImGui::SetNextItemWidth(-(button_width(choose) + ImGui::GetStyle().ItemSpacing.x));
    input_text_with_hint("##cookies_file", "cookies.txt", app.edit_settings().options.cookies_file);
    ImGui::SameLine();
    ImGui::BeginDisabled(picker_open);
    if (button(choose, "choose_cookies_file") && app.services().pick_cookies_file) {
        if (auto file = app.services().pick_cookies_file(
                tr(app.settings().language, "select_cookies_file")))
            app.edit_settings().options.cookies_file = std::move(*file);
    }
    ImGui::EndDisabled();
}

// The languages the probed link offers, as checkboxes that add to or take from the typed list,
// flowing across the section's width; nothing without a finished probe.
void offered_languages_row(App& app) {
    const std::vector<OfferedLanguage> offered = probed_subtitle_languages(app);
    if (offered.empty()) return;
    label(app, "subtitles_offered");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetContentRegionMax().x;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const OfferedLanguage& language = offered[i];
        const std::string face =
            language.automatic ? fill_in(t(app, "subtitle_automatic"), {{"code", language.code}})
                               : language.code;
        const float width = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + text_width(face);
        if (i > 0) {
            ImGui::SameLine();
            if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
        }
        bool chosen = language.chosen;
        ImGui::PushID(static_cast<int>(i));
        if (checkbox(face, face, chosen))
            app.edit_settings().options.subtitle_languages =
                toggle_language(app.edit_settings().options.subtitle_languages, language.code);
        ImGui::PopID();
    }
}

constexpr std::array<std::string_view, 3> kSubtitleKeys{"option_none", "subtitles_languages",
                                                        "subtitles_all"};
constexpr std::array<std::string_view, 3> kCoverKeys{"cover_audio", "cover_always", "cover_never"};
constexpr std::array<std::string_view, 3> kThemeKeys{"theme_system", "theme_light", "theme_dark"};
constexpr std::array<std::string_view, 3> kExistingKeys{"existing_skip", "existing_overwrite",
                                                        "existing_keep_both"};
// Browsers by their own names, which no language translates.
constexpr std::array<std::string_view, 9> kCookieFaces{
    "-", "Firefox", "Chrome", "Chromium", "Edge", "Brave", "Opera", "Vivaldi", "cookies.txt"};

}  // namespace

bool draw_options_header(const App& app) {
    // "###options": open or closed stays so when the language changes. Closed at first.
    // Set in from the corner, where a click meant for nothing (to leave a field) lands.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetStyle().ItemSpacing.x);
    ImGui::AlignTextToFramePadding();
    // A tree node highlights the whole row under the pointer, over the language row's controls:
    // the arrow alone shows that it opens.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0, 0, 0, 0));
    const bool open = tree_node(t(app, "options"), "options", ImGuiTreeNodeFlags_NoTreePushOnOpen);
    ImGui::PopStyleColor(2);
    return open;
}

void draw_options_section(App& app, bool picker_open) {
    if (!ImGui::GetStateStorage()->GetBool(ImGui::GetID("###options"))) return;
    DownloadOptions& options = app.edit_settings().options;
    ImGui::PushID("options");
    // A running download took its copy when it started; what changes here is for the next.
    label(app, "subtitles");
    choice_combo(app, "##subtitles", options.subtitles, kSubtitleKeys);
    if (options.subtitles == SubtitleChoice::Languages) {
        text_field(app, "subtitle_languages", "##subtitle_languages", options.subtitle_languages,
                   "en,ja");
        offered_languages_row(app);
    }
    // Every boolean option of the table, in its order; one of subtitles only with them.
    for (const OptionMember& member : kOptionMembers) {
        if (member.kind != OptionKind::Flag ||
            (member.needs == FlagNeeds::Subtitles && options.subtitles == SubtitleChoice::None))
            continue;
        checkbox(t(app, member.label), member.name, options.*member.flag);
    }
    label(app, "cover");
    choice_combo(app, "##cover", options.thumbnail, kCoverKeys);
    label(app, "cookies");
    std::array<std::string_view, 9> cookie_faces = kCookieFaces;
    const std::string none = t(app, "option_none");
    const std::string file = t(app, "cookies_file_choice");
    cookie_faces.front() = none;
    cookie_faces.back() = file;
    choice_combo(app, "##cookies", options.cookies, cookie_faces, /*raw=*/true);
    if (options.cookies == CookieSource::File) cookies_file_row(app, picker_open);
    text_field(app, "limit_rate", "##limit_rate", options.limit_rate, "");
    text_field(app, "proxy", "##proxy", options.proxy, "socks5://127.0.0.1:1080");
    label(app, "existing_file");
    choice_combo(app, "##existing_file", options.existing_file, kExistingKeys);
    label(app, "theme");
    choice_combo(app, "##theme", app.edit_settings().theme, kThemeKeys);
    ImGui::PopID();
}

}  // namespace korvane
