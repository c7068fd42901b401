#include "platform/japanese_font.h"

#include <windows.h>

#include <initializer_list>
#include <system_error>

namespace korvane {

namespace {

// WINDIR is read as UTF-16; without it (or when it is empty) the usual folder.
std::filesystem::path windows_dir() {
    if (const DWORD needed = GetEnvironmentVariableW(L"WINDIR", nullptr, 0); needed > 1) {
        std::wstring value(needed, L'\0');
        const DWORD n = GetEnvironmentVariableW(L"WINDIR", value.data(), needed);
        if (n > 0 && n < needed) {
            value.resize(n);
            return value;
        }
    }
    return L"C:\\Windows";
}

// The first of names that the system's font folder holds, face 0.
std::optional<FontFile> first_system_font(std::initializer_list<const wchar_t*> names) {
    const std::filesystem::path fonts = windows_dir() / L"Fonts";
    for (const wchar_t* name : names) {
        FontFile font{fonts / name, 0};
        std::error_code error;
        if (std::filesystem::is_regular_file(font.path, error)) return font;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FontFile> find_japanese_font() {
    // Meiryo is an optional feature of Windows 10 and 11 outside Japan; Yu Gothic comes with
    // every copy of them, MS Gothic with older ones.
    return first_system_font({L"meiryo.ttc", L"YuGothM.ttc", L"YuGothR.ttc", L"msgothic.ttc"});
}

std::optional<FontFile> find_latin_font() {
    return first_system_font({L"segoeui.ttf"});
}

}  // namespace korvane
