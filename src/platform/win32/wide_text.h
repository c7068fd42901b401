// UTF-8 texts of the program and the UTF-16 strings of the Windows API.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace korvane {

inline std::wstring to_wide(std::string_view utf8) {
    const std::u16string wide = utf8_to_utf16(utf8);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string to_utf8(std::wstring_view wide) {
    return utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace korvane
