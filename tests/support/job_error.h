// Lets tests compare, stream and print the errors of cancellable work.
#pragma once

#include <ostream>
#include <string_view>

#include "common/cancel.h"

namespace korvane {

inline std::ostream& operator<<(std::ostream& os, const JobError& error) {
    return os << (is_cancelled(error) ? std::string("<cancelled>") : error_text(error));
}

// A failure equals its text; a cancel equals no text.
inline bool operator==(const JobError& error, std::string_view text) {
    const auto* failure = std::get_if<std::string>(&error);
    return failure && std::string_view(*failure) == text;
}

inline void PrintTo(const Cancelled&, std::ostream* os) {
    *os << "<cancelled>";
}

}  // namespace korvane
