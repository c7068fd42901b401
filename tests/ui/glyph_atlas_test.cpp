/*
 * Checks that glyphs added to a finished Dear ImGui font atlas match those of an atlas built with
 * them from the start. build() makes a Latin atlas, plus any extra characters, from the mapped
 * font file; a test then passes its atlas, config and shelves to add_glyphs. The results are
 * compared through pixels_of, either with a second atlas built whole or with pixels saved before
 * the growth. The font's bytes go to add_glyphs separately, because build() drops the atlas's
 * pointers to them.
 */
#include "ui/glyph_atlas.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/japanese_font.h"
#include "platform/mapped_file.h"

namespace korvane {
namespace {

// Inclusive first and last pairs, ended by 0 as ImGui expects.
constexpr ImWchar kLatin[] = {0x0020, 0x00FF, 0};

// The window's font as the window configures it, built with ranges; the alpha pixels kept.
struct BuiltAtlas {
    // Held by pointer so that the atlas keeps its address when a BuiltAtlas is moved; the ImFont
    // inside points back to it.
    std::unique_ptr<ImFontAtlas> atlas = std::make_unique<ImFontAtlas>();
    ImFontConfig config;
    ImVector<ImWchar> ranges;
    GlyphShelves shelves;
    ImFont* font() const { return atlas->Fonts[0]; }
};

// Returns nullopt when ImGui cannot add the font. The atlas keeps only a pointer to the ranges, so
// Build has to run here, before built is moved out.
std::optional<BuiltAtlas> build(const MappedFile& file, int face, std::span<const ImWchar> extra,
                                float size = 16.0f) {
    BuiltAtlas built;
    ImFontGlyphRangesBuilder wanted;
    wanted.AddRanges(kLatin);
    for (const ImWchar c : extra)
        wanted.SetBit(c);
    wanted.BuildRanges(&built.ranges);
    built.config.FontNo = face;
    built.config.OversampleH = 1;
    built.config.OversampleV = 1;
    built.config.PixelSnapH = true;
    built.config.SizePixels = size;
    built.config.FontDataOwnedByAtlas = true;  // else the atlas copies the file; see below
    if (!built.atlas->AddFontFromMemoryTTF(const_cast<void*>(file.data()),
                                           static_cast<int>(file.size()), size, &built.config,
                                           built.ranges.Data))
        return std::nullopt;
    built.atlas->Build();
    built.shelves = shelves_after_build(*built.atlas);
    built.config.FontData = nullptr;
    for (ImFontConfig& added : built.atlas->ConfigData)
        added.FontData = nullptr;  // the mapping's, not the atlas's to free
    // ClearInputData frees font data the atlas owns. The bytes belong to the file mapping, not to
    // ImGui's allocator, so the pointers are nulled first, and only after Build has read through
    // them.
    built.atlas->ClearInputData();
    return built;
}

// The glyph's pixels, row by row.
std::vector<unsigned char> pixels_of(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
    // Texture coordinates are fractions of the atlas size. Adding 0.5 before truncating rounds to
    // the nearest pixel: an edge at 37 that comes back as 36.99999 would otherwise become 36.
    const auto x0 = static_cast<int>(glyph.U0 * static_cast<float>(atlas.TexWidth) + 0.5f);
    const auto y0 = static_cast<int>(glyph.V0 * static_cast<float>(atlas.TexHeight) + 0.5f);
    const auto x1 = static_cast<int>(glyph.U1 * static_cast<float>(atlas.TexWidth) + 0.5f);
    const auto y1 = static_cast<int>(glyph.V1 * static_cast<float>(atlas.TexHeight) + 0.5f);
    // The right and bottom edges are exclusive, and a glyph without area gives an empty vector.
    // The shape is not kept: 2x6 and 3x4 glyphs both give 12 bytes, so metrics need their own
    // comparison.
    std::vector<unsigned char> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
    return out;
}

// A skip or a failed assertion in SetUp keeps the test body from running, so the tests may use
// file without checking it.
class GlyphAtlas : public testing::Test {
  protected:
    void SetUp() override {
        const auto found = find_japanese_font();
        if (!found) GTEST_SKIP() << "no Japanese font";
        face = found->face_index;
        auto opened = MappedFile::open(found->path);
        ASSERT_TRUE(opened.has_value());
        file.emplace(std::move(*opened));
    }
    std::span<const unsigned char> data() const {
        return {static_cast<const unsigned char*>(file->data()), file->size()};
    }
    std::optional<MappedFile> file;
    int face = 0;
};

// Added one batch after the build, Japanese glyphs are what a build with them gives: the same
// metrics, the same pixels; the Latin ones stay as they were.
TEST_F(GlyphAtlas, AddedGlyphsAreWhatABuildWouldHaveMade) {
    // Fifteen different characters, each a single UTF-16 unit, so one unit is one ImWchar and the
    // glyph count must rise by exactly 15.
    const std::u16string added = u"動画のダウンロード、完了。ｶﾅ";
    const std::vector<ImWchar> chars(added.begin(), added.end());
    for (const float size : {16.0f, 32.0f}) {
        SCOPED_TRACE(size);
        auto grown = build(*file, face, {}, size);
        auto whole = build(*file, face, chars, size);
        ASSERT_TRUE(grown && whole);
        const std::vector<unsigned char> a_before =
            pixels_of(*grown->atlas, *grown->font()->FindGlyph('A'));
        const int glyphs_before = grown->font()->Glyphs.Size;

        const AtlasGrowth growth = add_glyphs(*grown->atlas, *grown->font(), grown->config, data(),
                                              chars, grown->shelves, 4096);
        EXPECT_EQ(growth.taken, chars.size());
        EXPECT_FALSE(growth.full);
        EXPECT_LT(growth.first_row, growth.end_row);
        // ImGui makes the tab glyph itself while building the lookup table, and appends another if
        // the last glyph is not a tab. Glyphs simply put behind the old tab would therefore raise
        // the count by 16.
        EXPECT_EQ(grown->font()->Glyphs.Size, glyphs_before + static_cast<int>(chars.size()))
            << "one glyph each, the tab not doubled";
        for (const ImWchar c : chars) {
            SCOPED_TRACE(static_cast<int>(c));
            // The lookup without fallback gives null for a missing character; with the fallback,
            // two missing glyphs would compare equal.
            const ImFontGlyph* mine = grown->font()->FindGlyphNoFallback(c);
            const ImFontGlyph* theirs = whole->font()->FindGlyphNoFallback(c);
            ASSERT_TRUE(mine && theirs);
            EXPECT_EQ(mine->X0, theirs->X0);
            EXPECT_EQ(mine->Y0, theirs->Y0);
            EXPECT_EQ(mine->X1, theirs->X1);
            EXPECT_EQ(mine->Y1, theirs->Y1);
            EXPECT_EQ(mine->AdvanceX, theirs->AdvanceX);
            EXPECT_EQ(mine->Visible, theirs->Visible);
            // Positions in the two atlases may differ, so the pixels are compared and not the
            // texture coordinates.
            EXPECT_EQ(pixels_of(*grown->atlas, *mine), pixels_of(*whole->atlas, *theirs));
            // The glyph's top row must not lie above the rows reported as changed; the half row
            // allows for float rounding.
            const float row = static_cast<float>(grown->atlas->TexHeight) * mine->V0;
            EXPECT_GE(row, static_cast<float>(growth.first_row) - 0.5f);
        }
        EXPECT_EQ(pixels_of(*grown->atlas, *grown->font()->FindGlyph('A')), a_before);
        EXPECT_EQ(grown->font()->FindGlyph('\t')->AdvanceX,
                  whole->font()->FindGlyph('\t')->AdvanceX);
    }
}

// Past the pixels' bottom they grow taller, and every glyph still finds its own pixels; at the
// largest height the rest is refused; a character the font lacks is passed over.
TEST_F(GlyphAtlas, PixelsGrowTallerUpToTheLimit) {
    auto grown = build(*file, face, {});
    ASSERT_TRUE(grown);
    const int first_height = grown->atlas->TexHeight;
    const std::vector<unsigned char> a_before =
        pixels_of(*grown->atlas, *grown->font()->FindGlyph('A'));
    std::vector<ImWchar> kanji;
    // Runs from 0x4E00 to 0x53DB, which is kanji[1499]; the private use character then makes 1501
    // entries.
    for (ImWchar c = 0x4E00; kanji.size() < 1500; ++c)
        kanji.push_back(c);
    kanji.push_back(0xE000);  // private use: not in the font
    const AtlasGrowth growth = add_glyphs(*grown->atlas, *grown->font(), grown->config, data(),
                                          kanji, grown->shelves, 8192);
    EXPECT_TRUE(growth.taller);
    EXPECT_GT(grown->atlas->TexHeight, first_height);
    // The missing character counts as taken too, so a caller does not offer it again.
    EXPECT_EQ(growth.taken, kanji.size());
    EXPECT_EQ(grown->font()->FindGlyphNoFallback(0xE000), nullptr);
    // A taller texture changes what a V coordinate means: row 64 is 0.5 of 128 rows but 0.25 of
    // 256. Reading the old glyph through its present coordinates shows that they were rescaled.
    EXPECT_EQ(pixels_of(*grown->atlas, *grown->font()->FindGlyph('A')), a_before);
    EXPECT_FLOAT_EQ(grown->atlas->TexUvScale.y, 1.0f / static_cast<float>(grown->atlas->TexHeight));
    const ImVec2 white = grown->atlas->TexUvWhitePixel;
    // The white pixel's coordinate points at the pixel's centre, so plain truncation finds it,
    // without the rounding pixels_of needs.
    EXPECT_EQ(grown->atlas->TexPixelsAlpha8
                  [static_cast<int>(white.y * static_cast<float>(grown->atlas->TexHeight)) *
                       grown->atlas->TexWidth +
                   static_cast<int>(white.x * static_cast<float>(grown->atlas->TexWidth))],
              0xFF)
        << "the white pixel is still white";
    auto whole = build(*file, face, kanji);
    ASSERT_TRUE(whole);
    for (const ImWchar c : {ImWchar{0x4E00}, ImWchar{0x4E01}, kanji[1499]})
        EXPECT_EQ(pixels_of(*grown->atlas, *grown->font()->FindGlyphNoFallback(c)),
                  pixels_of(*whole->atlas, *whole->font()->FindGlyphNoFallback(c)));

    // No room left below the largest height: the rest waits, the caller builds again.
    auto small = build(*file, face, {});
    ASSERT_TRUE(small);
    // Forty rows above the present height leave room for some of the kanji but not for all 1500.
    const AtlasGrowth capped = add_glyphs(*small->atlas, *small->font(), small->config, data(),
                                          kanji, small->shelves, small->atlas->TexHeight + 40);
    EXPECT_TRUE(capped.full);
    EXPECT_LT(capped.taken, kanji.size());
    EXPECT_GT(capped.taken, 0u);
}

// A batch stops when its time is up, after at least one character.
TEST_F(GlyphAtlas, StopsAtTheDeadline) {
    auto grown = build(*file, face, {});
    ASSERT_TRUE(grown);
    const std::vector<ImWchar> chars{0x65E5, 0x672C, 0x8A9E};
    // The earliest possible time point has already passed when the call begins.
    const AtlasGrowth growth =
        add_glyphs(*grown->atlas, *grown->font(), grown->config, data(), chars, grown->shelves,
                   4096, std::chrono::steady_clock::time_point::min());
    // One character is still taken, so repeated calls get through a batch however short their time
    // is.
    EXPECT_EQ(growth.taken, 1u);
    EXPECT_NE(grown->font()->FindGlyphNoFallback(0x65E5), nullptr);
    EXPECT_EQ(grown->font()->FindGlyphNoFallback(0x672C), nullptr);
}

}  // namespace
}  // namespace korvane
