#include "platform/user_folders.h"

#include <windows.h>
// clang-format off: shlobj.h needs the types of windows.h first
#include <shlobj.h>
// clang-format on

#include <system_error>

namespace korvane {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && path != nullptr) folder = std::filesystem::path(path);
    CoTaskMemFree(path);  // also when the call failed, as the documentation asks
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
    return known_folder(FOLDERID_Profile);
}

std::optional<std::filesystem::path> downloads_folder() {
    auto folder = known_folder(FOLDERID_Downloads);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) return std::nullopt;
    return folder;
}

}  // namespace korvane
