// SHA-256 digests of bytes in memory.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace korvane {

// 64 lower-case hex digits; the error says why the digest could not be made (on Linux, the
// library that makes it is loaded on first use).
std::expected<std::string, std::string> sha256_hex(std::string_view bytes);

}  // namespace korvane
