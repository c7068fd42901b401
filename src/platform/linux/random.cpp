/*
 * Fills a span with the kernel's random bytes, or returns the system's error text.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"

namespace korvane {

std::expected<void, std::string> fill_random(std::span<std::byte> out) {
    while (!out.empty()) {
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        // getrandom may give fewer bytes than asked; the next pass requests the rest.
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

}  // namespace korvane
