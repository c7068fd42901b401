#include "platform/folder_picker.h"

namespace korvane {

// Placeholder until the IFileOpenDialog picker lands; Browse then changes nothing.
std::optional<std::string> pick_folder(std::string_view) {
    return std::nullopt;
}

}  // namespace korvane
