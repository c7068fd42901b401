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

#include "localization/catalogue.h"
#include "platform/japanese_font.h"

namespace korvane {

class WindowFonts {
  public:
    WindowFonts();

    // Notes the characters of text; any not seen before asks for a rebuild.
    void need_text(std::string_view text);
    // Notes every text the window can show in language, once per language.
    void need_language(Language language);
    void set_scale(float scale);

    // Rebuilds the atlas and the GL texture if something asked for it; true when it did.
    // Call between frames.
    bool rebuild_if_needed();

  private:
    std::optional<FontFile> font_;
    ImFontGlyphRangesBuilder wanted_;
    ImVector<ImWchar> ranges_;  // must outlive the atlas build
    bool languages_seen_[2] = {false, false};
    float scale_ = 1.0f;
    bool dirty_ = true;
};

}  // namespace korvane
