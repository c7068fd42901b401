// The outcome of work that can be stopped: a stop the user asked for, told apart from a failure.
#pragma once

#include <expected>
#include <string>
#include <variant>

namespace korvane {

// The work stopped because it was asked to. It has no text of its own: what the user reads
// depends on what was stopped ("Download cancelled.").
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};

// Why cancellable work gave no result: a cancel, or the text the user will see.
using JobError = std::variant<Cancelled, std::string>;

template <class T = void>
using Cancellable = std::expected<T, JobError>;

inline bool is_cancelled(const JobError& error) {
    return std::holds_alternative<Cancelled>(error);
}

// The failure's text; empty for a cancel.
inline std::string error_text(const JobError& error) {
    const auto* text = std::get_if<std::string>(&error);
    return text ? *text : std::string();
}

}  // namespace korvane
