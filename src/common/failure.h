// A failure of korvane's own as a value: a code and its details, put into words only where the
// language is known (failure_text), so that what is kept of it reads in the language of now.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

enum class FailureCode {
    Text,                    // a text of its own (a file of the previous version kept words)
    OutputFolderNotMade,     // subject: the folder; reason: the OS error
    YtDlpNotStarted,         // reason: why
    YtDlpExited,             // reason: its exit status ("exit code 1")
    YtDlpUnfinished,         // reason: why its end could not be known
    YtDlpOutputNotCaptured,  // its pipes could not be had
    YtDlpOutputNotRead,      // reason: why
    NoToolFolder,            // where yt-dlp goes could not be determined
    NameNotResolved,         // subject: the host
    ConnectionRefused,       // subject: the host
    Unreachable,             // subject: the host
    NoAnswerInTime,          // subject: the host
    ConnectionFailed,        // subject: the host; the reason is not known
    NoAnswerWithin,          // subject: the host; reason: the time waited
    DownloadStalled,         // subject: the host; reason: how long nothing arrived
    DownloadTooSlow,         // subject: the host; reason: the deadline
    DownloadTooLarge,        // subject: the host; reason: the limit and the URL
};

struct Failure {
    FailureCode code = FailureCode::Text;
    std::string subject{};  // a host, a path
    std::string reason{};   // an OS error, yt-dlp's own words, an exit status
    bool operator==(const Failure&) const = default;
};

// The failure in words, in language.
std::string failure_text(Language language, const Failure& failure);

// The code's name in queue.json, and back; nullopt for a name this version does not know.
std::string_view failure_code_name(FailureCode code);
std::optional<FailureCode> failure_code_of_name(std::string_view name);

}  // namespace korvane
