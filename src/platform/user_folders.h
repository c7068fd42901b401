// The user's own folders, where the system keeps them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

// The user's Downloads folder when it exists: FOLDERID_Downloads on Windows; on Linux
// XDG_DOWNLOAD_DIR from user-dirs.dirs, else ~/Downloads.
std::optional<std::filesystem::path> downloads_folder();

// The user's home folder: $HOME on Linux, FOLDERID_Profile on Windows; nothing when unknown.
std::optional<std::filesystem::path> home_folder();

// The folder a user typed, with a leading "~" or "~/" (on Windows also "~\\") read as the home
// folder, as a shell would; anything else, "~user", "$HOME" and "%USERPROFILE%" included, is
// taken literally. Without a home folder, literally too.
std::filesystem::path expand_home(std::string_view folder,
                                  const std::optional<std::filesystem::path>& home);

// XDG_DOWNLOAD_DIR as user-dirs.dirs gives it: `XDG_DOWNLOAD_DIR="$HOME/Downloads"`, the value
// either under "$HOME/" or absolute; the last such line counts. Nothing when the file names
// none, or names the home folder itself (the way a user turns the folder off).
std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs,
                                                      const std::filesystem::path& home);

}  // namespace korvane
