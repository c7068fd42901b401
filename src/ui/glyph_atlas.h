// Adding glyphs to a built font atlas without building it again: each new character is
// rasterised once, into rows of the atlas's pixels below what the build packed, and added to
// the font as the build would have added it. A build costs as much as every glyph the atlas
// holds; this costs only the new ones.
#pragma once

#include <imgui.h>

#include <chrono>
#include <cstddef>
#include <span>

namespace korvane {

// Where the next added glyph goes: shelves of glyphs, left to right, top to bottom.
struct GlyphShelves {
    int x = 0, y = 0;  // the next glyph's cell, padding included
    int height = 0;    // of the shelf being filled
};

// The shelves of an atlas just built: below the lowest pixel its build used. Call before the
// atlas's input data is cleared (its custom rectangles go with it).
GlyphShelves shelves_after_build(const ImFontAtlas& atlas);

// What adding glyphs did to the atlas's pixels.
struct AtlasGrowth {
    std::size_t taken = 0;           // characters of the request done with (in the font or not)
    int first_row = 0, end_row = 0;  // the rows whose pixels changed
    bool taller = false;             // the pixels were made taller: they all need uploading
    bool full = false;               // no room below max_height for the next character
};

// Rasterises chars into atlas's alpha pixels (which must be kept after the build) and adds them
// to font, as a build with config (no oversampling, as the window's font) from font_data would
// have; a character the font lacks is
// skipped, as the build skips it. When the pixels are full they grow taller, up to max_height,
// and every glyph's texture coordinates are scaled to match. Stops after the character that
// passes deadline.
AtlasGrowth add_glyphs(
    ImFontAtlas& atlas, ImFont& font, const ImFontConfig& config,
    std::span<const unsigned char> font_data, std::span<const ImWchar> chars, GlyphShelves& shelves,
    int max_height,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace korvane
