#include "ui/options_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/subtitle_languages.h"
#include "common/text.h"
#include "download/download_options.h"
#include "ui/keyboard_focus.h"
#include "ui/tools_view.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

void label(const App& app, std::string_view key) {
    label_text(t(app, key));
}

// A list of choices named by catalogue keys (or shown as they are when raw), in the enum's
// order; the id stays when the language changes.
template <typename Choice, std::size_t N>
void choice_combo(const App& app, FocusRing& focus, const char* id, Choice& value,
                  const std::array<std::string_view, N>& keys, bool raw = false) {
    const auto face = [&](std::size_t i) { return raw ? std::string(keys[i]) : t(app, keys[i]); };
    const std::size_t current = static_cast<std::size_t>(value);
    ImGui::SetNextItemWidth(-FLT_MIN);
    focus_control(focus, Control::Option, id);
    // Every entry in sight: the default height would hide the ninth (the cookies.txt file).
    if (!begin_combo(id, face(current), ImGuiComboFlags_HeightLarge)) return;
    for (std::size_t i = 0; i < N; ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (selectable(face(i), i == current)) value = static_cast<Choice>(i);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void text_field(const App& app, FocusRing& focus, std::string_view key, const char* id,
                std::string& value, const char* hint) {
    label(app, key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    before_field(focus, Control::Option, id);
    input_text_with_hint(id, hint, value);
    after_field(focus, Control::Option);
}

// A checkbox in the ring; id as the widget's.
bool option_checkbox(FocusRing& focus, std::string_view caption, std::string_view id, bool& value,
                     bool disabled = false) {
    focus_control(focus, Control::Option, ("###" + std::string(id)).c_str(), disabled);
    return checkbox(caption, id, value);
}

// The cookies.txt path, typed or chosen with the system's picker: Choose... waits while a
// picker is up, and the answer comes in a later frame where the picker runs beside the window.
void cookies_file_row(App& app, FocusRing& focus, bool picker_open) {
    label(app, "cookies_file");
    const std::string choose = t(app, "choose_file");
    ImGui::SetNextItemWidth(-(button_width(choose) + ImGui::GetStyle().ItemSpacing.x));
    before_field(focus, Control::Option, "##cookies_file");
    input_text_with_hint("##cookies_file", "cookies.txt", app.edit_settings().options.cookies_file);
    after_field(focus, Control::Option);
    ImGui::SameLine();
    focus_control(focus, Control::Option, "###choose_cookies_file", picker_open);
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
void offered_languages_row(App& app, FocusRing& focus) {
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
        if (option_checkbox(focus, face, face, chosen))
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

// SponsorBlock: each category kept, marked as a chapter or removed, and the server asked.
// Closed at first: one line until opened.
void sponsorblock_rows(App& app, FocusRing& focus, DownloadOptions& options) {
    focus_control(focus, Control::Option, "###sponsorblock");
    if (!tree_node(t(app, "sponsorblock"), "sponsorblock", ImGuiTreeNodeFlags_None)) return;
    const auto listed = [](const std::string& list, std::string_view name) {
        const std::string names = sponsor_category_list(list);
        for (std::size_t start = 0; start <= names.size();) {
            const std::size_t end = std::min(names.find(',', start), names.size());
            if (std::string_view(names).substr(start, end - start) == name) return true;
            start = end + 1;
        }
        return false;
    };
    const std::array<std::string, 3> faces{t(app, "sponsor_keep"), t(app, "sponsor_mark"),
                                           t(app, "sponsor_remove")};
    float widest = 0.0f;
    for (const std::string& face : faces)
        widest = std::max(widest, text_width(face));
    for (std::string_view category : kSponsorCategories) {
        const std::string name(category);
        const int now = listed(options.sponsorblock_remove, category) ? 2
                        : listed(options.sponsorblock_mark, category) ? 1
                                                                      : 0;
        ImGui::PushID(name.c_str());
        ImGui::SetNextItemWidth(widest + ImGui::GetFrameHeight() +
                                ImGui::GetStyle().FramePadding.x * 2.0f);
        focus_control(focus, Control::Option, "##action");
        if (begin_combo("##action", faces[static_cast<std::size_t>(now)])) {
            for (int i = 0; i < 3; ++i)
                if (selectable(std::string(faces[static_cast<std::size_t>(i)])
                                   .append("###")
                                   .append(std::to_string(i)),
                               i == now) &&
                    i != now) {
                    // The category leaves both lists, then joins the one chosen.
                    for (std::string* list :
                         {&options.sponsorblock_remove, &options.sponsorblock_mark}) {
                        std::string kept;
                        for (std::string_view other : kSponsorCategories)
                            if (other != category && listed(*list, other))
                                kept.append(kept.empty() ? "" : ",").append(other);
                        *list = kept;
                    }
                    std::string& into =
                        i == 2 ? options.sponsorblock_remove : options.sponsorblock_mark;
                    if (i > 0) into.append(into.empty() ? "" : ",").append(name);
                }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        text(t(app, std::string("sponsor_").append(name)));
        ImGui::PopID();
    }
    text_field(app, focus, "sponsorblock_api", "##sponsorblock_api", options.sponsorblock_api,
               "https://sponsor.ajay.app");
    ImGui::TreePop();
}

// The desktop's part: links taken from the clipboard, the notice at the end, staying awake.
void draw_desktop_options(App& app, FocusRing& focus) {
    DesktopOptions& desktop = app.edit_settings().desktop;
    label(app, "desktop_options");
    for (const DesktopMember& member : kDesktopMembers) {
        const bool follows = member.flag == &DesktopOptions::clipboard_download;
        ImGui::BeginDisabled(follows && !desktop.clipboard_links);
        if (follows) ImGui::Indent();
        option_checkbox(focus, t(app, member.name), member.name, desktop.*member.flag,
                        follows && !desktop.clipboard_links);
        if (follows) ImGui::Unindent();
        ImGui::EndDisabled();
    }
}

}  // namespace

bool draw_options_header(const App& app, FocusRing& focus) {
    // "###options": open or closed stays so when the language changes. Closed at first.
    // Set in from the corner, where a click meant for nothing (to leave a field) lands.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetStyle().ItemSpacing.x);
    ImGui::AlignTextToFramePadding();
    // A tree node highlights the whole row under the pointer, over the language row's controls:
    // the arrow alone shows that it opens.
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0, 0, 0, 0));
    focus_control(focus, Control::Options, "###options");
    const bool open = tree_node(t(app, "options"), "options", ImGuiTreeNodeFlags_NoTreePushOnOpen);
    ImGui::PopStyleColor(2);
    return open;
}

void draw_options_section(App& app, FocusRing& focus, bool picker_open,
                          std::string_view scroll_to) {
    DownloadOptions& options = app.edit_settings().options;
    ImGui::PushID("options");
    // A running download took its copy when it started; what changes here is for the next.
    label(app, "subtitles");
    choice_combo(app, focus, "##subtitles", options.subtitles, kSubtitleKeys);
    if (options.subtitles == SubtitleChoice::Languages) {
        text_field(app, focus, "subtitle_languages", "##subtitle_languages",
                   options.subtitle_languages, "en,ja");
        offered_languages_row(app, focus);
    }
    // Every boolean option of the table, in its order; one of subtitles only with them.
    for (const OptionMember& member : kOptionMembers) {
        if (member.kind != OptionKind::Flag || member.label.empty() ||
            (member.needs == FlagNeeds::Subtitles && options.subtitles == SubtitleChoice::None))
            continue;
        option_checkbox(focus, t(app, member.label), member.name, options.*member.flag);
    }
    label(app, "cover");
    choice_combo(app, focus, "##cover", options.thumbnail, kCoverKeys);
    if (scroll_to == "cookies") ImGui::SetScrollHereY(0.2f);
    label(app, "cookies");
    std::array<std::string_view, 9> cookie_faces = kCookieFaces;
    const std::string none = t(app, "option_none");
    const std::string file = t(app, "cookies_file_choice");
    cookie_faces.front() = none;
    cookie_faces.back() = file;
    choice_combo(app, focus, "##cookies", options.cookies, cookie_faces, /*raw=*/true);
    if (options.cookies == CookieSource::File) cookies_file_row(app, focus, picker_open);
    text_field(app, focus, "limit_rate", "##limit_rate", options.limit_rate, "");
    if (scroll_to == "proxy") ImGui::SetScrollHereY(0.2f);
    text_field(app, focus, "proxy", "##proxy", options.proxy, "socks5://127.0.0.1:1080");
    label(app, "existing_file");
    choice_combo(app, focus, "##existing_file", options.existing_file, kExistingKeys);
    sponsorblock_rows(app, focus, options);
    option_checkbox(focus, t(app, "skip_recorded"), "skip_recorded", options.skip_recorded);
    draw_desktop_options(app, focus);
    option_checkbox(focus, t(app, "short_names"), "short_names", options.short_names);
    label(app, "theme");
    choice_combo(app, focus, "##theme", app.edit_settings().theme, kThemeKeys);
    ImGui::PopID();
    draw_tools_section(app, focus);
}

}  // namespace korvane
