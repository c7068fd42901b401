#include "ui/probe_card.h"

#include <GLFW/glfw3.h>  // with the system's GL header
#include <imgui.h>
#include <imgui_internal.h>  // BeginComboPreview

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/link_probe.h"
#include "app/thumbnail_image.h"
#include "common/text.h"
#include "ui/keyboard_focus.h"
#include "ui/widgets.h"

namespace korvane {

namespace {

// A picture uploaded once per URL for the program's run.
struct Thumbnail {
    GLuint id = 0;
    int width = 0;
    int height = 0;
};

// The job that fetched the picture decoded and scaled it: the upload is of a small one.
const Thumbnail& thumbnail_texture(const std::string& url, const ThumbnailImage& image) {
    static std::map<std::string, Thumbnail> uploaded;  // textures live as long as the window
    if (const auto found = uploaded.find(url); found != uploaded.end()) return found->second;
    Thumbnail& thumbnail = uploaded[url];
    thumbnail.width = image.width;
    thumbnail.height = image.height;
    glGenTextures(1, &thumbnail.id);
    glBindTexture(GL_TEXTURE_2D, thumbnail.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, thumbnail.width, thumbnail.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.rgba.data());
    return thumbnail;
}

// The picture of the probed video, uploaded; nullptr when there is none to show (also without
// a renderer, as in headless tests).
const Thumbnail* card_thumbnail(const App& app) {
    const ThumbnailImage* image = probed_thumbnail(app);
    if (!image || !ImGui::GetIO().BackendRendererName) return nullptr;
    const Thumbnail& thumbnail = thumbnail_texture(app.link_probe().result->thumbnail, *image);
    return thumbnail.id != 0 && thumbnail.height > 0 ? &thumbnail : nullptr;
}

// Four text lines high, at most twice as wide.
ImVec2 thumbnail_size(const Thumbnail& thumbnail) {
    const float height = ImGui::GetTextLineHeightWithSpacing() * 4.0f;
    return {std::min(height * 2.0f, height * static_cast<float>(thumbnail.width) /
                                        static_cast<float>(thumbnail.height)),
            height};
}

struct CardLine {
    std::string text;
    bool quiet = false;  // drawn dimmed
};

std::vector<CardLine> card_lines(const App& app) {
    const LinkProbe& probe = app.link_probe();
    switch (probe.status) {
        case ProbeStatus::None:
        case ProbeStatus::Waiting:
            return {};  // nothing to say yet
        case ProbeStatus::Running:
            return {{t(app, "probe_reading"), true}};
        case ProbeStatus::Failed:
            return {
                {t(app, "probe_failed") + " " + failure_text(app.settings().language, probe.error),
                 false}};
        case ProbeStatus::Done:
            break;
    }
    const ProbeResult& result = *probe.result;
    if (result.is_list && result.list_count)
        return {{fill_in(tr(app.settings().language, "probe_list"),
                         {{"title", result.title}, {"count", std::to_string(*result.list_count)}}),
                 false}};
    if (result.is_list)
        return {{fill_in(tr(app.settings().language, "probe_list_uncounted"),
                         {{"title", result.title}}),
                 false}};
    std::vector<CardLine> lines{{result.title, false}};
    std::string details;
    if (!result.uploader.empty())
        details = fill_in(tr(app.settings().language, "probe_by"), {{"uploader", result.uploader}});
    if (result.duration) {
        if (!details.empty()) details += " · ";
        details += duration_text(*result.duration);
    }
    if (!details.empty()) lines.push_back({details, true});
    return lines;
}

}  // namespace

float probe_card_height(const App& app) {
    const auto lines = card_lines(app);
    if (lines.empty()) return 0.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = ImGui::GetContentRegionAvail().x;
    float picture = 0.0f;
    if (const Thumbnail* thumbnail = card_thumbnail(app)) {
        const ImVec2 size = thumbnail_size(*thumbnail);
        width -= size.x + style.ItemSpacing.x;
        picture = size.y;
    }
    float text_h = -style.ItemSpacing.y;
    for (const CardLine& line : lines)
        text_h += ImGui::CalcTextSize(line.text.c_str(), nullptr, false, std::max(1.0f, width)).y +
                  style.ItemSpacing.y;
    return style.ItemSpacing.y + std::max(text_h, picture);
}

void draw_probe_card(const App& app) {
    const auto lines = card_lines(app);
    if (lines.empty()) return;
    const Thumbnail* thumbnail = card_thumbnail(app);
    if (thumbnail) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(thumbnail->id)),
                     thumbnail_size(*thumbnail));
        ImGui::SameLine();
        ImGui::BeginGroup();
    }
    for (const CardLine& line : lines) {
        if (line.quiet) ImGui::BeginDisabled();
        wrapped_text(line.text);
        if (line.quiet) ImGui::EndDisabled();
    }
    if (thumbnail) ImGui::EndGroup();
}

// The widest label of the list's entries, measured once for each making of the list and
// each font: a list can hold thousands.
float widest_entry(const QualityMenu& menu) {
    static std::uint64_t made = 0;
    static const ImFont* font = nullptr;
    static float font_size = 0.0f;
    static float widest = 0.0f;
    if (made != menu.made || font != ImGui::GetFont() || font_size != ImGui::GetFontSize()) {
        made = menu.made;
        font = ImGui::GetFont();
        font_size = ImGui::GetFontSize();
        widest = 0.0f;
        for (const QualityEntry& entry : menu.entries)
            widest = std::max(widest, ImGui::CalcTextSize(entry.label.c_str()).x);
    }
    return widest;
}

bool draw_probed_quality_combo(App& app, FocusRing& focus) {
    const auto& menu = probed_quality_menu(app);
    if (!menu) return false;
    const float widest = std::max(ImGui::CalcTextSize(menu->face.c_str()).x, widest_entry(*menu));
    ImGui::PushID("probed_quality");
    focus_control(focus, Control::Quality, "##combo");
    ImGui::SetNextItemWidth(widest + ImGui::GetStyle().FramePadding.x * 2.0f +
                            ImGui::GetFrameHeight());
    if (begin_combo("##combo", "", ImGuiComboFlags_CustomPreview)) {
        // Only the rows in sight are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(menu->entries.size()));
        std::string chosen;
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const QualityEntry& entry = menu->entries[static_cast<std::size_t>(i)];
                ImGui::PushID(i);
                if (selectable(entry.label, menu->face == entry.label)) chosen = entry.quality;
                ImGui::PopID();
            }
        }
        // After the loop: the choice makes the list anew, which menu refers to.
        if (!chosen.empty()) app.edit_settings().video_quality = std::move(chosen);
        ImGui::EndCombo();
    }
    // Drawn by hand, as the fixed list's face: the toolkit's own would hide anything after "##".
    if (ImGui::BeginComboPreview()) {
        text(menu->face);
        ImGui::EndComboPreview();
    }
    ImGui::PopID();
    return true;
}

}  // namespace korvane
