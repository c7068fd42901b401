// The outcome of work that can be stopped: a stop the user asked for, told apart from a failure.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "common/failure.h"

namespace korvane {

// The work stopped because it was asked to. It has no text of its own: what the user reads
// depends on what was stopped ("Download cancelled.").
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};

// Why cancellable work gave no result: a cancel, a text the user will see, or one of korvane's
// own failures, put into words where the language is known.
using JobError = std::variant<Cancelled, std::string, Failure>;

template <class T = void>
using Cancellable = std::expected<T, JobError>;

inline bool is_cancelled(const JobError& error) {
    return std::holds_alternative<Cancelled>(error);
}

// The failure's text in language; empty for a cancel.
inline std::string error_text(const JobError& error, Language language = Language::English) {
    if (const auto* failure = std::get_if<Failure>(&error)) return failure_text(language, *failure);
    const auto* text = std::get_if<std::string>(&error);
    return text ? *text : std::string();
}

// The error as one of korvane's own failures: other words as a failure of their own words.
inline Failure failure_of(const JobError& error) {
    if (const auto* own = std::get_if<Failure>(&error)) return *own;
    return {FailureCode::Text, {}, error_text(error)};
}

// failure with what led to it: one of korvane's own failures as its cause, other words as its
// reason.
inline Failure caused_by(Failure failure, JobError cause) {
    if (auto* own = std::get_if<Failure>(&cause)) return caused_by(std::move(failure), *own);
    failure.reason = error_text(cause);
    return failure;
}

}  // namespace korvane
