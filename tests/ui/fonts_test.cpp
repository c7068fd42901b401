#include "ui/fonts.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8

#include <string_view>

#include "platform/japanese_font.h"
#include "ui/language_names.h"

namespace korvane {
namespace {

// The first atlas of either language holds every glyph of that language's texts and of the
// language list, which names each language in itself.
TEST(WindowFonts, FirstAtlasHoldsTheLanguageListInEitherLanguage) {
    if (!find_japanese_font()) GTEST_SKIP() << "no Japanese font";
    for (const Language language : kLanguages) {
        WindowFonts fonts(language, 1.0f);
        const ImFont* font = fonts.atlas()->Fonts[0];
        for (const std::string_view name : language_names()) {
            for (const char* p = name.data(); p < name.data() + name.size();) {
                unsigned int c = 0;
                p += ImTextCharFromUtf8(&c, p, name.data() + name.size());
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << name << " in the atlas of " << static_cast<int>(language);
            }
        }
        EXPECT_FALSE(fonts.has_pending());
    }
}

}  // namespace
}  // namespace korvane
