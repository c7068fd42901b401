// The system's folder-selection dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Blocks until the dialog closes; the chosen folder's full path, or nullopt when the user
// cancelled or the dialog could not be shown.
std::optional<std::string> pick_folder(std::string_view title);

}  // namespace korvane
