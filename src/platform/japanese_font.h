// System fonts for the window: one that can draw Japanese as well as Latin text, and a Latin
// one for systems that have none of the former.
#pragma once

#include <filesystem>
#include <optional>

namespace korvane {

struct FontFile {
    std::filesystem::path path;
    int face_index = 0;  // face within a font collection (.ttc)
};

// The font to register first; nullopt when no Japanese-capable font is installed.
std::optional<FontFile> find_japanese_font();

// The system's user-interface font, for Latin text when find_japanese_font finds nothing;
// nullopt leaves the built-in bitmap font.
std::optional<FontFile> find_latin_font();

}  // namespace korvane
