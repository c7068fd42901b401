/*
 * Works out folder paths from text: one typed by a user, one taken from the lines of a settings
 * file. Both take the home folder from the caller, and neither checks that the result exists. Text
 * without a usable tilde comes back as a literal path, while a settings line of another form is
 * skipped.
 */
#include "platform/user_folders.h"

#include "common/paths.h"
#include "common/text.h"

namespace korvane {

std::filesystem::path expand_home(std::string_view folder,
                                  const std::optional<std::filesystem::path>& home) {
    if (!home || !folder.starts_with('~')) return utf8_to_path(folder);
    std::string_view rest = folder.substr(1);
    if (rest.empty()) return *home;
    // A backslash separates on Windows only; on Linux it belongs to the name.
    const auto is_separator = [](char c) {
        return c == '/' || (c == '\\' && std::filesystem::path::preferred_separator == '\\');
    };
    if (!is_separator(rest.front())) return utf8_to_path(folder);
    // Joining a path that still began with a separator would discard home's folders; "~//music" is
    // cut to "music" first.
    while (!rest.empty() && is_separator(rest.front()))
        rest.remove_prefix(1);
    return rest.empty() ? *home : *home / utf8_to_path(rest);
}

std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs,
                                                      const std::filesystem::path& home) {
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
    std::optional<std::filesystem::path> found;
    while (!user_dirs.empty()) {
        const std::size_t end = user_dirs.find('\n');
        std::string_view line = trim(user_dirs.substr(0, end));
        user_dirs = end == std::string_view::npos ? std::string_view() : user_dirs.substr(end + 1);
        if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
        line = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (line == "$HOME" || line == "$HOME/") {
            // Also drops a folder found on an earlier line, so the last usable line decides.
            found.reset();
        } else if (line.starts_with("$HOME/")) {
            found = home / utf8_to_path(line.substr(6));
        } else if (line.starts_with('/')) {
            found = utf8_to_path(line);
        }
    }
    return found;
}

}  // namespace korvane
