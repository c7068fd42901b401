/*
 * Asks fontconfig for the regular font that best suits Japanese and returns its file and face
 * index, or nullopt when the configuration cannot be loaded or the match does not cover Japanese.
 */
#include <fontconfig/fontconfig.h>

#include "platform/japanese_font.h"

namespace korvane {

std::optional<FontFile> find_japanese_font() {
    // A configuration of our own, not fontconfig's shared current one, so it is destroyed below.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<FontFile> found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>("Regular"));
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        FcLangSet* langs = nullptr;
        // The best match can still be a Latin-only font when no CJK font is installed.
        const bool has_japanese =
            FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        if (has_japanese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // Picks the face inside a collection file; index stays 0 if the pattern has none.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = FontFile{reinterpret_cast<const char*>(file), index};
        }
        // file and langs point into match, so it is destroyed only after found is filled.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

}  // namespace korvane
