// The system's folder-selection dialog.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct GLFWwindow;

namespace korvane {

// Blocks until the dialog closes. It opens at start_folder when that folder exists, and is owned
// by and modal to owner. The chosen folder's full path as UTF-8; nullopt when the user cancelled
// or there is no display the dialog can use; an error text when the dialog's library cannot
// be loaded or the chosen folder's name cannot be held as text.
std::expected<std::optional<std::string>, std::string> pick_folder(std::string_view title,
                                                                   std::string_view start_folder,
                                                                   GLFWwindow* owner);

}  // namespace korvane
