/*
 * Fills the caller's buffer with random bytes from the system's preferred generator; an empty
 * buffer succeeds without a call.
 */
#include "platform/random.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/os_error.h"

namespace korvane {

std::expected<void, std::string> fill_random(std::span<std::byte> out) {
    while (!out.empty()) {
        // The length passed is a 32-bit ULONG, so 5 GiB takes two rounds: 4294967295 bytes, then
        // 1073741825.
        const auto piece = static_cast<ULONG>(
            std::min<std::size_t>(out.size(), std::numeric_limits<ULONG>::max()));
        const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                                piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status != 0)
            return std::unexpected("BCryptGenRandom failed: status " + std::to_string(status));
        out = out.subspan(piece);
    }
    return {};
}

}  // namespace korvane
