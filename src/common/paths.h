// Paths shown as text and text turned into paths, UTF-8 on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path utf8_to_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace korvane
