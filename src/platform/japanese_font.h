// A system font that can draw Japanese as well as Latin text.
#pragma once

#include <filesystem>
#include <optional>

namespace korvane {

struct FontFile {
    std::filesystem::path path;
    int face_index = 0;  // face within a font collection (.ttc)
};

// The font to register first; nullopt leaves the built-in font alone.
std::optional<FontFile> find_japanese_font();

}  // namespace korvane
