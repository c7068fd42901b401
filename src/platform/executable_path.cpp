/*
 * Derives the program's folder from the executable's path, passing an OS error on as text.
 */
#include "platform/executable_path.h"

namespace korvane {

std::expected<std::filesystem::path, ExecutableDirError> executable_dir() {
    auto exe = executable_path();
    if (!exe)
        return std::unexpected(ExecutableDirError{ExecutableDirError::Kind::OsError, exe.error()});
    // A root folder is its own parent, so the comparison catches a path with nothing above it.
    if (!exe->has_parent_path() || exe->parent_path() == *exe)
        return std::unexpected(ExecutableDirError{ExecutableDirError::Kind::NoParent, {}});
    return exe->parent_path();
}

}  // namespace korvane
