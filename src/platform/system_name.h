// The system korvane runs on, as a report names it.
#pragma once

#include <string>

namespace korvane {

// "Linux 6.1.0-13-amd64 x86_64", "Windows 10.0.19045 (Wine 8.0)"; what could be learned.
std::string system_name();

}  // namespace korvane
