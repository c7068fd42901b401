// Where korvane keeps its tools and config.json: the folder of its own executable.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

struct ExecutableDirError {
    enum class Kind { OsError, NoParent } kind;
    std::string text;  // the OS text for OsError; empty for NoParent
};

// The folder holding the running executable, asked of the OS afresh on every call.
std::expected<std::filesystem::path, ExecutableDirError> executable_dir();

}  // namespace korvane
