// Lets tests compare, stream and print the errors of cancellable work.
#pragma once

#include <ostream>
#include <string_view>

#include "common/cancel.h"

namespace korvane {

inline std::ostream& operator<<(std::ostream& os, const JobError& error) {
    return os << (is_cancelled(error) ? std::string("<cancelled>") : error_text(error));
}

inline std::ostream& operator<<(std::ostream& os, const Failure& failure) {
    return os << failure_text(Language::English, failure);
}

// A failure equals its text, in English; a cancel equals no text.
inline bool operator==(const JobError& error, std::string_view text) {
    if (const auto* failure = std::get_if<Failure>(&error))
        return failure_text(Language::English, *failure) == text;
    const auto* failure = std::get_if<std::string>(&error);
    return failure && std::string_view(*failure) == text;
}

inline void PrintTo(const Cancelled&, std::ostream* os) {
    *os << "<cancelled>";
}

}  // namespace korvane
