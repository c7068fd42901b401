// Whether korvane can keep what it keeps (config.json, queue.json, its tools) in its own
// folder: one extracted into Program Files or onto a read-only disk cannot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "localization/catalogue.h"

namespace korvane {

// The system's reason when a small file cannot be made (and removed again) in folder; nullopt
// when it can.
std::optional<std::string> folder_write_error(const std::filesystem::path& folder);

// A folder that could not be written and why, as the window says it.
struct UnwritableFolder {
    std::filesystem::path folder;
    std::string reason;  // the system's words
};

// The plain words for the window and the installer: the folder, the reason and what to do.
std::string unwritable_folder_text(Language language, const UnwritableFolder& unwritable);

}  // namespace korvane
