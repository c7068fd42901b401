// Showing a downloaded file in the system's file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "common/failure.h"

namespace korvane {

// Opens the file manager at the file's folder with the file selected, or at the folder alone
// where the file manager cannot select; returns once the request is handed over. Failure:
// FolderNotOpened, with the folder and why nothing could open it; FileGone, with the file's
// name, when the file is not there and its folder was opened instead.
std::expected<void, Failure> show_in_folder(const std::filesystem::path& file);

// Opens the folder itself in the file manager; fails as show_in_folder does.
std::expected<void, Failure> open_folder(const std::filesystem::path& folder);

// Opens the file with the program the system has for its kind; returns once the request is
// handed over. Failure: FileNotOpened, with the file and why.
std::expected<void, Failure> open_file(const std::filesystem::path& file);

}  // namespace korvane
