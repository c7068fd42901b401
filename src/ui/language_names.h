// The language list's entries: each language named in itself, whatever the window's language,
// so that a user who cannot read one finds the way back to the other. The window draws them and
// the font holds their glyphs from the start.
#pragma once

#include <array>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

inline constexpr std::array<Language, 2> kLanguages{Language::English, Language::Japanese};

inline std::array<std::string_view, 2> language_names() {
    return {tr(Language::English, "english"), tr(Language::Japanese, "japanese")};
}

}  // namespace korvane
