// The window's font: a Japanese-capable system font whose atlas holds only the glyphs that
// the window has needed so far. CJK glyphs are slow to rasterise (a few hundred take longer
// than the rest of the start-up), so an English window starts with Latin-1 alone, the
// Japanese texts come in when the language is first switched, and any other character (a
// title in the log, a pasted path) is added by a rebuild the frame after it first appears.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "localization/catalogue.h"
#include "platform/japanese_font.h"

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

    // Notes the characters of text; any not seen before asks for a rebuild.
    void need_text(std::string_view text);
    // Notes every text the window can show in language, once per language.
    void need_language(Language language);
    void set_scale(float scale);

    // Rebuilds the atlas if something asked for it, and puts it on the GPU: true when the
    // window's fonts changed. Call between frames, with the renderer set up.
    bool rebuild_if_needed();

  private:
    void build();          // the atlas from font_, wanted_ and scale_
    void finish_on_gpu();  // texture up, pixels and font data dropped, style at scale_
    void wait_first_build();

    ImFontAtlas atlas_;
    std::optional<FontFile> font_;
    ImFontGlyphRangesBuilder wanted_;
    ImVector<ImWchar> ranges_;  // must outlive the atlas build
    bool languages_seen_[2] = {false, false};
    float scale_ = 1.0f;
    bool dirty_ = false;   // the atlas lacks something that was asked for
    bool on_gpu_ = false;  // the current atlas is the texture the renderer draws with
    std::thread first_build_;
};

}  // namespace korvane
