// Random bytes from the system's cryptographic source, for values no one else may guess.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace korvane {

// Fills out with random bytes. Error: the OS text.
std::expected<void, std::string> fill_random(std::span<std::byte> out);

}  // namespace korvane
