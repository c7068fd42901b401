// Paths shown as text and text turned into paths, UTF-8 on every platform. Neither throws:
// an unpaired UTF-16 unit shows as U+FFFD, and a stray byte becomes the character of its value.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/text.h"

namespace korvane {

// Templates only so that the branch for the other platform's string type is never compiled.
template <typename Path = std::filesystem::path>
std::string path_to_utf8(const Path& path) {
    const auto& native = path.native();
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
        return native;
    } else {
        return utf16_to_utf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
    }
}

template <typename Path = std::filesystem::path>
Path utf8_to_path(std::string_view text) {
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
        return Path(std::string(text));
    } else {
        const std::u16string wide = utf8_to_utf16(text);
        return Path(typename Path::string_type(wide.begin(), wide.end()));
    }
}

}  // namespace korvane
