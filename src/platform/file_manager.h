// Showing a downloaded file in the system's file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "common/failure.h"

namespace korvane {

// Opens the file manager at the file's folder with the file selected, or at the folder alone
// where the file manager cannot select; returns once the request is handed over. Error: why
// nothing could be opened, for the log.
std::expected<void, Failure> show_in_folder(const std::filesystem::path& file);

// Opens the file with the program the system has for its kind; returns once the request is
// handed over. Error: why it could not be, for the log.
std::expected<void, Failure> open_file(const std::filesystem::path& file);

}  // namespace korvane
