#include "platform/japanese_font.h"

#include <windows.h>

#include <system_error>

namespace korvane {

std::optional<FontFile> find_japanese_font() {
    // WINDIR is read as UTF-16; without it (or when it is empty) the usual folder.
    std::filesystem::path windows_dir = L"C:\\Windows";
    if (const DWORD needed = GetEnvironmentVariableW(L"WINDIR", nullptr, 0); needed > 1) {
        std::wstring value(needed, L'\0');
        const DWORD n = GetEnvironmentVariableW(L"WINDIR", value.data(), needed);
        if (n > 0 && n < needed) {
            value.resize(n);
            windows_dir = std::move(value);
        }
    }
    FontFile font{windows_dir / L"Fonts" / L"meiryo.ttc", 0};
    std::error_code error;
    if (!std::filesystem::is_regular_file(font.path, error)) return std::nullopt;
    return font;
}

}  // namespace korvane
