#include <fontconfig/fontconfig.h>

#include <string_view>

#include "platform/japanese_font.h"

namespace korvane {

namespace {

const FcChar8* fc_text(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

// fontconfig's best Regular match for the property, if accept takes it.
template <typename Accept>
std::optional<FontFile> best_match(const char* object, const char* value, Accept accept) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<FontFile> found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, fc_text(value));
    FcPatternAddString(pattern, FC_STYLE, fc_text("Regular"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        int index = 0;
        if (accept(match) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = FontFile{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

}  // namespace

std::optional<FontFile> find_japanese_font() {
    // The best match can still be a Latin-only font when no CJK font is installed.
    return best_match(FC_LANG, "ja", [](FcPattern* match) {
        FcLangSet* langs = nullptr;
        return FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
               FcLangSetHasLang(langs, fc_text("ja")) == FcLangEqual;
    });
}

std::optional<FontFile> find_latin_font() {
    // The atlas reads TrueType and OpenType outlines only, not Type 1 or bitmap fonts.
    return best_match(FC_FAMILY, "sans-serif", [](FcPattern* match) {
        FcChar8* format = nullptr;
        if (FcPatternGetString(match, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
        const std::string_view name(reinterpret_cast<const char*>(format));
        return name == "TrueType" || name == "CFF";
    });
}

}  // namespace korvane
