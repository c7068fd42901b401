// SHA-256 digests of bytes in memory.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace korvane
