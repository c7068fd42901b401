// A failure of korvane's own as a value: a code and its details, put into words only where the
// language is known (failure_text), so that what is kept of it reads in the language of now.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    ChecksumNotListed,       // subject: the asset; reason: the checksum file's URL
    NoChecksumFound,         // subject: the checksum file's URL
    NotVerified,             // subject: the download's URL; reason (or cause): why
    ChecksumMismatch,        // subject: the download's URL; reason: published; detail: received
    ArchiveInvalid,          // subject: the archive's kind; reason: the library's words
    ArchiveOutOfMemory,      // subject: the archive's kind
    MemberNotInArchive,      // subject: the member's name
    FfmpegNotInArchive,      // subject: ffmpeg's file name; reason: ffprobe's
    ProbeAnswerUnreadable,   // yt-dlp's JSON about the link could not be read
    ProbeAnswerTooLarge,     // yt-dlp's JSON about the link was over its bound
    ProbeToldNothing,        // yt-dlp wrote nothing about the link
    JobEventsNotSent,        // the job's events had nowhere to go
    YtDlpUnavailable,        // missing and not fetched; cause: why
    FolderNotOpened,         // subject: the folder; reason: the file manager's failure
    FileNotOpened,           // subject: the file; reason: why
    LinksFileUnreadable,     // subject: the file of links named on the command line
    FileNameMissing,         // subject: the option that takes a file's name
    UnknownOption,           // subject: the option
    SettingTooLong,          // subject: the setting's name; reason: its cap in bytes
    SettingTooLongKept,      // the same, where the one saved before stays
    SettingNotText,          // subject: the setting's name (not valid UTF-8)
    ConfigTooLarge,          // config.json would be longer than its reader takes
    ConfigLeftAsItIs,        // subject: the file, which could not be read
    EntryIsHardLink,         // subject: an archive entry's name, shown as text
    EntryIsFolder,           // subject: the same
    EntryIsSymbolicLink,     // subject: the same
    EntryIsSpecialFile,      // subject: the same
    EntryTooLarge,           // subject: the same; reason: the limit ("1 GiB")
    HistoryNotSaved,         // reason: the writer's failure
    InstallFolderUnknown,    // where the tools go could not be determined
    ToolsFailed,             // subject: the tools' names; reason (or cause): why
    InstallFailed,           // cause: the tools that failed (ToolsFailed), one a reason
    InstallPartial,          // subject: the tools updated; detail: of how many; cause: as above
    ChosenFolderNotText,     // subject: the folder's name as the file dialog shows it
    ChosenFileNotText,       // subject: the file's name, the same
    FileGone,                // subject: the file's name; its folder was opened instead
};

struct Failure {
    FailureCode code = FailureCode::Text;
    std::string subject{};  // a host, a path
    std::string reason{};   // an OS error, yt-dlp's own words, an exit status
    std::string detail{};   // a second value where the words need one (the checksum received)
    // The failure that led to this one: its words stand in for the reason. Only a run of the
    // installer has several (one a group of tools), said one after another.
    std::vector<Failure> cause{};
    bool operator==(const Failure&) const = default;
};

// The failure in words, in language.
std::string failure_text(Language language, const Failure& failure);

// failure with cause as what led to it.
Failure caused_by(Failure failure, Failure cause);

// The code's name in queue.json, and back; nullopt for a name this version does not know.
std::string_view failure_code_name(FailureCode code);
std::optional<FailureCode> failure_code_of_name(std::string_view name);

}  // namespace korvane
