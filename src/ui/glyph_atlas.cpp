#include "ui/glyph_atlas.h"

#include <imgui_internal.h>  // IM_ROUND

// The rasteriser the atlas build uses, in this file's own copy.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

// Makes the pixels height rows tall, the old ones kept at the top, and moves every texture
// coordinate the atlas hands out to where its pixels now are.
void grow_pixels(ImFontAtlas& atlas, int height) {
    const auto width = static_cast<std::size_t>(atlas.TexWidth);
    const auto old_size = width * static_cast<std::size_t>(atlas.TexHeight);
    const auto new_size = width * static_cast<std::size_t>(height);
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(new_size));
    std::memcpy(pixels, atlas.TexPixelsAlpha8, old_size);
    std::memset(pixels + old_size, 0, new_size - old_size);
    IM_FREE(atlas.TexPixelsAlpha8);
    atlas.TexPixelsAlpha8 = pixels;
    if (atlas.TexPixelsRGBA32) {  // made from the alpha again when asked for
        IM_FREE(atlas.TexPixelsRGBA32);
        atlas.TexPixelsRGBA32 = nullptr;
    }

    const float ratio = static_cast<float>(atlas.TexHeight) / static_cast<float>(height);
    atlas.TexHeight = height;
    atlas.TexUvScale =
        ImVec2(1.0f / static_cast<float>(atlas.TexWidth), 1.0f / static_cast<float>(height));
    atlas.TexUvWhitePixel.y *= ratio;
    for (ImVec4& uv : atlas.TexUvLines) {
        uv.y *= ratio;
        uv.w *= ratio;
    }
    for (ImFont* font : atlas.Fonts) {
        for (ImFontGlyph& glyph : font->Glyphs) {
            glyph.V0 *= ratio;
            glyph.V1 *= ratio;
        }
    }
}

// Rasterises glyph (character c) into the next cell of the shelves, growing the pixels up to
// max_height, and adds it to font as the build would; false, with growth.full, when there is
// no room.
bool place_glyph(ImFontAtlas& atlas, ImFont& font, const ImFontConfig& config,
                 const stbtt_fontinfo& info, int glyph, ImWchar c, float scale,
                 GlyphShelves& shelves, int max_height, AtlasGrowth& growth) {
    const int pad = atlas.TexGlyphPadding;
    const float off_x = config.GlyphOffset.x;
    const float off_y = config.GlyphOffset.y + IM_ROUND(font.Ascent);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (shelves.x + w + pad > atlas.TexWidth) {  // the next shelf
        shelves.x = 0;
        shelves.y += shelves.height;
        shelves.height = 0;
    }
    if (shelves.y + h + pad > atlas.TexHeight) {
        const int height = std::min(max_height, std::max(atlas.TexHeight * 2, shelves.y + h + pad));
        if (shelves.y + h + pad > height || w + pad > atlas.TexWidth) {
            growth.full = true;
            return false;
        }
        grow_pixels(atlas, height);
        growth.taller = true;
    }
    const int gx = shelves.x + pad;
    const int gy = shelves.y + pad;
    const auto stride = static_cast<std::size_t>(atlas.TexWidth);
    if (w > 0 && h > 0)
        stbtt_MakeGlyphBitmap(&info,
                              atlas.TexPixelsAlpha8 + static_cast<std::size_t>(gy) * stride +
                                  static_cast<std::size_t>(gx),
                              w, h, atlas.TexWidth, scale, scale, glyph);
    int advance = 0, left_bearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &left_bearing);
    const float tex_w = static_cast<float>(atlas.TexWidth);
    const float tex_h = static_cast<float>(atlas.TexHeight);
    font.AddGlyph(&config, c, static_cast<float>(x0) + off_x, static_cast<float>(y0) + off_y,
                  static_cast<float>(x1) + off_x, static_cast<float>(y1) + off_y,
                  static_cast<float>(gx) / tex_w, static_cast<float>(gy) / tex_h,
                  static_cast<float>(gx + w) / tex_w, static_cast<float>(gy + h) / tex_h,
                  scale * static_cast<float>(advance));
    growth.first_row = std::min(growth.first_row, gy);
    growth.end_row = std::max(growth.end_row, gy + h);
    shelves.x += w + pad;
    shelves.height = std::max(shelves.height, h + pad);
    return true;
}

}  // namespace

GlyphShelves shelves_after_build(const ImFontAtlas& atlas) {
    float lowest = 0.0f;
    for (const ImFont* font : atlas.Fonts)
        for (const ImFontGlyph& glyph : font->Glyphs)
            lowest = std::max(lowest, glyph.V1 * static_cast<float>(atlas.TexHeight));
    int bottom = static_cast<int>(lowest + 0.5f);
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects)
        if (rect.IsPacked()) bottom = std::max(bottom, rect.Y + rect.Height);
    return {0, bottom + atlas.TexGlyphPadding, 0};
}

AtlasGrowth add_glyphs(ImFontAtlas& atlas, ImFont& font, const ImFontConfig& config,
                       std::span<const unsigned char> font_data, std::span<const ImWchar> chars,
                       GlyphShelves& shelves, int max_height,
                       std::chrono::steady_clock::time_point deadline) {
    AtlasGrowth growth;
    growth.first_row = atlas.TexHeight;
    if (chars.empty() || !atlas.TexPixelsAlpha8) return growth;
    stbtt_fontinfo info;
    const int offset = stbtt_GetFontOffsetForIndex(font_data.data(), config.FontNo);
    if (offset < 0 || !stbtt_InitFont(&info, font_data.data(), offset)) {
        growth.taken = chars.size();  // nothing of this font can be added
        return growth;
    }
    // As the build: the same scale (and in place_glyph, padding on the left and top of each
    // cell, the glyph placed under the ascent).
    const float scale = config.SizePixels > 0.0f
                            ? stbtt_ScaleForPixelHeight(&info, config.SizePixels)
                            : stbtt_ScaleForMappingEmToPixels(&info, -config.SizePixels);

    // The build puts the tab last, copied from the space; it is put back after the new glyphs.
    if (!font.Glyphs.empty() && font.Glyphs.back().Codepoint == '\t') font.Glyphs.pop_back();
    for (const ImWchar c : chars) {
        if (growth.taken > 0 && std::chrono::steady_clock::now() >= deadline) break;
        const int glyph = stbtt_FindGlyphIndex(&info, c);
        if (glyph == 0 || font.FindGlyphNoFallback(c)) {
            ++growth.taken;
            continue;
        }
        if (!place_glyph(atlas, font, config, info, glyph, c, scale, shelves, max_height, growth))
            break;
        ++growth.taken;
    }
    font.BuildLookupTable();  // the tab comes back, and the lookup sees the new glyphs
    if (growth.end_row <= growth.first_row) growth.first_row = growth.end_row = 0;
    return growth;
}

}  // namespace korvane
