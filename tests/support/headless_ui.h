// Dear ImGui without a renderer, driven frame by frame: synthetic mouse and keyboard input,
// a fake clipboard, and the texts each frame drew, found again in the draw data by their
// glyphs, so tests can check what is on screen and click where a text is.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "localization/catalogue.h"
#include "platform/japanese_font.h"

namespace korvane::test {

// One drawn text: where its glyphs are and the point its first line starts from.
struct DrawnText {
    ImVec2 min, max;  // bounds of the glyph quads
    ImVec2 origin;    // the pen position the text was drawn from (its top-left)
    ImU32 colour = 0;
    ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

// A font atlas with ASCII and every Japanese text of the catalogue, built once per process.
inline ImFontAtlas& shared_atlas() {
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas;
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(a->GetGlyphRangesDefault());
        for (std::string_view text : catalogue_texts(Language::Japanese)) {
            const std::string terminated(text);
            builder.AddText(terminated.c_str());
        }
        static ImVector<ImWchar> ranges;
        builder.BuildRanges(&ranges);
        bool loaded = false;
        if (const auto font = find_japanese_font()) {
            ImFontConfig config;
            config.FontNo = font->face_index;
            loaded = a->AddFontFromFileTTF(font->path.string().c_str(), 16.0f, &config,
                                           ranges.Data) != nullptr;
        }
        if (!loaded) a->AddFontDefault();
        a->Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        a->GetTexDataAsRGBA32(&pixels, &w, &h);
        a->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        return a;
    }();
    return *atlas;
}

class HeadlessUi {
  public:
    // atlas: the fonts to draw with, which must outlive this.
    explicit HeadlessUi(ImFontAtlas& atlas = shared_atlas())
        : context_(ImGui::CreateContext(&atlas)) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(660, 540);
        io.DeltaTime = 1.0f / 60.0f;
        for (int key = 0; key < ImGuiKey_COUNT; ++key)
            io.KeyMap[key] = key;  // the toolkit's own key numbers stand for the keyboard's
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* self, const char* text) {
            static_cast<HeadlessUi*>(self)->clipboard = text;
        };
        io.GetClipboardTextFn = [](void* self) -> const char* {
            auto& clip = static_cast<HeadlessUi*>(self)->clipboard;
            return clip ? clip->c_str() : nullptr;
        };
    }
    ~HeadlessUi() { ImGui::DestroyContext(context_); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    std::optional<std::string> clipboard;  // what the UI wrote through the toolkit

    // Runs one frame around draw and reads back what it drew.
    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        ImGui::GetIO().ClearInputCharacters();
    }

    void move(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
    void set_button(int button, bool down) { ImGui::GetIO().MouseDown[button] = down; }
    void type(const char* utf8) { ImGui::GetIO().AddInputCharactersUTF8(utf8); }
    void set_key(ImGuiKey key, bool down) { ImGui::GetIO().KeysDown[key] = down; }
    void set_modifiers(bool ctrl, bool shift) {
        ImGui::GetIO().KeyCtrl = ctrl;
        ImGui::GetIO().KeyShift = shift;
    }
    // One frame's turn of the wheel; positive turns scroll up and left.
    void wheel(float notches, float sideways = 0.0f) {
        ImGui::GetIO().MouseWheel = notches;
        ImGui::GetIO().MouseWheelH = sideways;
    }
    void resize(ImVec2 size) { ImGui::GetIO().DisplaySize = size; }

    // Every place where text was drawn in the last frame. exact: not part of a longer text
    // on the same line.
    std::vector<DrawnText> find_all(std::string_view text, bool exact = true) const {
        std::vector<const ImFontGlyph*> glyphs;
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        for (const char* p = text.data(); p < text.data() + text.size();) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, text.data() + text.size());
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            if (!glyph) return {};  // the font cannot draw it: it cannot be on screen
            if (glyph->Visible) glyphs.push_back(glyph);
        }
        std::vector<DrawnText> found;
        if (glyphs.empty()) return found;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            const int n = v.Size;
            for (int i = 0; i + 4 * static_cast<int>(glyphs.size()) <= n; ++i) {
                bool match = true;
                for (std::size_t k = 0; k < glyphs.size() && match; ++k)
                    match = is_glyph_quad(v, i + 4 * static_cast<int>(k), glyphs[k]);
                if (!match) continue;
                const int end = i + 4 * static_cast<int>(glyphs.size());
                DrawnText t{v[i].pos,
                            v[end - 2].pos,
                            {v[i].pos.x - glyphs[0]->X0, v[i].pos.y - glyphs[0]->Y0},
                            v[i].col};
                for (int q = i; q < end; q += 4) {
                    t.min.y = std::min(t.min.y, v[q].pos.y);
                    t.max.y = std::max(t.max.y, v[q + 2].pos.y);
                }
                if (!exact || (!continues(v, i - 4, t, font, -1) && !continues(v, end, t, font, 1)))
                    found.push_back(t);
            }
        }
        return found;
    }

    std::optional<DrawnText> find(std::string_view text, bool exact = true) const {
        auto all = find_all(text, exact);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    bool shows(std::string_view text, bool exact = true) const {
        return !find_all(text, exact).empty();
    }

  private:
    static bool is_glyph_quad(const ImVector<ImDrawVert>& v, int i, const ImFontGlyph* g) {
        return v[i].uv.x == g->U0 && v[i].uv.y == g->V0 && v[i + 2].uv.x == g->U1 &&
               v[i + 2].uv.y == g->V1;
    }

    // Whether the quad at i is a glyph on the same line right before (side -1) or after
    // (side 1) the text.
    bool continues(const ImVector<ImDrawVert>& v, int i, const DrawnText& t, const ImFont* font,
                   int side) const {
        if (i < 0 || i + 4 > v.Size) return false;
        const auto& glyph_at_uv = glyphs_by_uv(*font);
        const auto it = glyph_at_uv.find({v[i].uv.x, v[i].uv.y});
        if (it == glyph_at_uv.end() || !is_glyph_quad(v, i, &it->second)) return false;
        const float origin_y = v[i].pos.y - it->second.Y0;
        if (origin_y != t.origin.y) return false;
        const float near = font->FontSize;
        if (side > 0) return v[i].pos.x >= t.max.x - 1 && v[i].pos.x < t.max.x + near;
        return v[i + 2].pos.x <= t.min.x + 1 && v[i + 2].pos.x > t.min.x - near;
    }

    // The font's glyphs by where they are in the atlas, copied: a font that grows between
    // frames moves its glyphs, so the map is made again when their number changes.
    const std::map<std::pair<float, float>, ImFontGlyph>& glyphs_by_uv(const ImFont& font) const {
        if (glyphs_mapped_ != font.Glyphs.Size) {
            glyph_at_uv_.clear();
            for (const ImFontGlyph& glyph : font.Glyphs)
                if (glyph.Visible) glyph_at_uv_[{glyph.U0, glyph.V0}] = glyph;
            glyphs_mapped_ = font.Glyphs.Size;
        }
        return glyph_at_uv_;
    }

    ImGuiContext* context_;
    mutable std::map<std::pair<float, float>, ImFontGlyph> glyph_at_uv_;
    mutable int glyphs_mapped_ = -1;
};

}  // namespace korvane::test
