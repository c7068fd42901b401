#include "platform/folder_picker.h"

namespace korvane {

// TODO(window): GtkFileChooserNative.
std::optional<std::string> pick_folder(std::string_view) {
    return std::nullopt;
}

}  // namespace korvane
