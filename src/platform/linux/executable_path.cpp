/*
 * Reads the /proc/self/exe link into a buffer that grows until the target fits.
 */
#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

#include "platform/os_error.h"

namespace korvane {

std::expected<std::filesystem::path, std::string> executable_path() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(last_os_error_text());
        // readlink cuts a long target without an error, so a completely full buffer counts as cut
        // and is retried at double size, 4096 then 8192.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvane
