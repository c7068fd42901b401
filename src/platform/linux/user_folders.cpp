/*
 * Finds the user's home and downloads folders from the environment and the desktop's
 * user-dirs.dirs file. The downloads folder named there wins if it exists, then Downloads under
 * home; with neither, or without HOME, the answer is nullopt. Nothing is created.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace korvane {

std::optional<std::filesystem::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home);
}

std::optional<std::filesystem::path> downloads_folder() {
    const char* home_text = std::getenv("HOME");
    if (home_text == nullptr || *home_text == '\0') return std::nullopt;
    const std::filesystem::path home(home_text);
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts: with HOME=/home/a, a value of "cfg" or an empty one
    // leads to /home/a/.config.
    const std::filesystem::path config = config_home != nullptr && *config_home == '/'
                                             ? std::filesystem::path(config_home)
                                             : home / ".config";
    const auto is_folder = [](const std::filesystem::path& path) {
        // The error_code overload makes a missing or unreadable path a plain false instead of an
        // exception.
        std::error_code error;
        return std::filesystem::is_directory(path, error);
    };
    if (std::ifstream file(config / "user-dirs.dirs", std::ios::binary); file) {
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        if (auto named = xdg_download_dir(text, home); named && is_folder(*named)) return named;
    }
    if (is_folder(home / "Downloads")) return home / "Downloads";
    return std::nullopt;
}

}  // namespace korvane
