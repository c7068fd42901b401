// Where the running program's executable is.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace korvane {

// Full path of the running executable as the OS reports it, not made canonical;
// or the OS error text.
std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace korvane
