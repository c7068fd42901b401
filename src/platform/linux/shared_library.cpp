/*
 * Opens the library in the constructor and turns a failed open or lookup into one stored text,
 * which status() hands out.
 */
#include "platform/linux/shared_library.h"

namespace korvane {

SharedLibrary::SharedLibrary(const char* soname, const char* package)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), soname_(soname), package_(package) {
    if (!handle_) fail();
}

void SharedLibrary::fail() {
    // dlerror() also clears the pending error, so it is read once and kept.
    const char* reason = dlerror();
    error_ = "Failed to load " + soname_ + " (install the package " + package_ +
             "): " + (reason ? reason : "unknown reason");
}

std::expected<void, std::string> SharedLibrary::status() const {
    if (!error_.empty()) return std::unexpected(error_);
    return {};
}

}  // namespace korvane
