// Where the running program's executable is, and so the folder korvane keeps its files in.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace korvane {

// Full path of the running executable as the OS reports it, not made canonical;
// or the OS error text.
std::expected<std::filesystem::path, std::string> executable_path();

struct ExecutableDirError {
    enum class Kind { OsError, NoParent } kind;
    std::string text;  // the OS text for OsError; empty for NoParent
};

// The folder holding the running executable, asked of the OS afresh on every call.
std::expected<std::filesystem::path, ExecutableDirError> executable_dir();

}  // namespace korvane
