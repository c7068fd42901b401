#include "platform/executable_path.h"

#include <windows.h>

#include "platform/os_error.h"

namespace korvane {

std::expected<std::filesystem::path, std::string> executable_path() {
    // The path stays UTF-16 all the way, so a folder named in any script works.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::unexpected(last_os_error_text());
        // A full buffer means the name may have been cut short.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(std::move(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvane
