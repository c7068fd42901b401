// The window's font: a Japanese-capable system font whose atlas holds only the glyphs that
// the window has needed so far. CJK glyphs are slow to rasterise (a few hundred take longer
// than the rest of the start-up), so an English window starts with Latin-1 alone, and any
// other character (the Japanese texts when the language is first switched, a title in the
// log, a pasted path) is rasterised alone, once, into free rows of the atlas the frame after
// it first appears: never by building the whole atlas again, which costs as much as every
// glyph it holds. A frame spends at most a few milliseconds on them; more wait for the next.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "localization/catalogue.h"
#include "platform/japanese_font.h"
#include "ui/glyph_atlas.h"

namespace korvane {

class WindowFonts {
  public:
    // Finds the font and builds the first atlas, for language at scale, on a thread of its
    // own: started before the window is created, the work runs beside the OpenGL set-up.
    // Call before any ImGui context exists (ImGui counts allocations in its context).
    WindowFonts(Language language, float scale);
    ~WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    // The atlas to create the ImGui context with, once the first build is done. It must
    // outlive the context.
    ImFontAtlas* atlas();

    // Notes the characters of text; any not seen before is added by a coming frame.
    void need_text(std::string_view text);
    // Notes every text the window can show in language, once per language.
    void need_language(Language language);
    void set_scale(float scale);

    // Brings the atlas up to date and puts it on the GPU: built again at a new scale, else
    // the characters noted since added, as many as a frame's share of time allows. True when
    // the window's fonts changed. Call between frames, with the renderer set up.
    bool rebuild_if_needed();
    // Characters wait for the next frame's share.
    bool has_pending() const { return !pending_.empty(); }

  private:
    void build();          // the atlas from font_, wanted_ and scale_
    void finish_on_gpu();  // texture up, RGBA pixels and font data dropped, style at scale_
    void add_pending();    // a frame's share of pending_, into the atlas and its texture
    void wait_first_build();

    ImFontAtlas atlas_;
    std::optional<FontFile> font_;
    ImFontGlyphRangesBuilder wanted_;  // every character asked for
    std::vector<ImWchar> pending_;     // those asked for since and not yet in the atlas
    ImVector<ImWchar> ranges_;         // must outlive the atlas build
    ImFontConfig config_;              // the font's, as built (the atlas forgets it)
    GlyphShelves shelves_;             // where added glyphs go
    int max_texture_height_ = 0;       // the GPU's, asked once
    bool languages_seen_[2] = {false, false};
    float scale_ = 1.0f;
    bool can_add_ = false;  // the font is the file's, so glyphs can be added to it
    bool dirty_ = false;    // the atlas must be built again (a new scale, or it is full)
    bool on_gpu_ = false;   // the current atlas is the texture the renderer draws with
    std::thread first_build_;
};

}  // namespace korvane
