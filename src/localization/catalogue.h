// The compiled-in message catalogue: every text the window shows, in English and Japanese.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {

enum class Language : std::uint8_t { English = 0, Japanese = 1 };

// The text of key in language; empty for a key the catalogue does not have. Any language
// number other than 0 reads as Japanese. Views point at constant storage.
std::string_view tr(Language language, std::string_view key) noexcept;

}  // namespace korvane

namespace korvane {

// Every text of the catalogue in one language, for building the glyph set of the font.
std::vector<std::string_view> catalogue_texts(Language language);

// Every key of the catalogue, in its order.
std::vector<std::string_view> catalogue_keys();

}  // namespace korvane
