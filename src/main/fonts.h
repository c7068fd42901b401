// The window's font: a Japanese-capable system font whose atlas holds only the glyphs that
// the window has needed so far. A full CJK atlas costs most of the start-up time and memory;
// the catalogue's texts need a few hundred glyphs, and any other character (a title in the
// log, a pasted URL) is added by a rebuild the frame after it first appears.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/japanese_font.h"

namespace korvane {

class WindowFonts {
  public:
    WindowFonts();

    // Notes the characters of text; any not seen before asks for a rebuild.
    void need_text(std::string_view text);
    void set_scale(float scale);

    // Rebuilds the atlas and the GL texture if something asked for it; true when it did.
    // Call between frames.
    bool rebuild_if_needed();

  private:
    std::optional<FontFile> font_;
    ImFontGlyphRangesBuilder wanted_;
    ImVector<ImWchar> ranges_;  // must outlive the atlas build
    float scale_ = 1.0f;
    bool dirty_ = true;
};

}  // namespace korvane
