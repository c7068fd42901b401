/*
 * Turns a failure's code into words in a given language, and into the name it is stored under and
 * back. One constant table ties the listed codes to both strings, and every lookup is a linear
 * scan of it. The words are built from the inside out: failure_text calls itself for the causes,
 * joins what comes back into one reason, and puts that into the catalogue's text for the outer
 * code.
 */
#include "common/failure.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace korvane {

namespace {

// The views of a row point at string literals, so the name failure_code_name hands out stays valid
// for the whole run.
struct CodeEntry {
    FailureCode code;
    std::string_view name;  // in queue.json
    // Empty means there is no catalogue text and the reason is shown as it stands.
    std::string_view key;   // of the catalogue
};

// The Text row has to stay first, because entry_of falls back to index 0. A new FailureCode needs
// a row here, or it is stored and shown as Text. Changing a name makes files written with the old
// one unreadable for that code. Keys are spelled out since they don't all follow from the name:
// yt_dlp_unavailable has no failure_ prefix.
constexpr std::array kCodes = std::to_array<CodeEntry>({
    {FailureCode::Text, "text", ""},
    {FailureCode::OutputFolderNotMade, "output_folder_not_made", "failure_output_folder"},
    {FailureCode::YtDlpNotStarted, "yt_dlp_not_started", "failure_yt_dlp_not_started"},
    {FailureCode::YtDlpExited, "yt_dlp_exited", "failure_yt_dlp_exited"},
    {FailureCode::YtDlpUnfinished, "yt_dlp_unfinished", "failure_yt_dlp_unfinished"},
    {FailureCode::YtDlpOutputNotCaptured, "yt_dlp_output_not_captured",
     "failure_yt_dlp_output_not_captured"},
    {FailureCode::YtDlpOutputNotRead, "yt_dlp_output_not_read", "failure_yt_dlp_output_not_read"},
    {FailureCode::NoToolFolder, "no_tool_folder", "failure_no_tool_folder"},
    {FailureCode::NameNotResolved, "name_not_resolved", "failure_name_not_resolved"},
    {FailureCode::ConnectionRefused, "connection_refused", "failure_connection_refused"},
    {FailureCode::Unreachable, "unreachable", "failure_unreachable"},
    {FailureCode::NoAnswerInTime, "no_answer_in_time", "failure_no_answer_in_time"},
    {FailureCode::ConnectionFailed, "connection_failed", "failure_connection_failed"},
    {FailureCode::NoAnswerWithin, "no_answer_within", "failure_no_answer_within"},
    {FailureCode::DownloadStalled, "download_stalled", "failure_download_stalled"},
    {FailureCode::DownloadTooSlow, "download_too_slow", "failure_download_too_slow"},
    {FailureCode::DownloadTooLarge, "download_too_large", "failure_download_too_large"},
    {FailureCode::ChecksumNotListed, "checksum_not_listed", "failure_checksum_not_listed"},
    {FailureCode::NoChecksumFound, "no_checksum_found", "failure_no_checksum_found"},
    {FailureCode::NotVerified, "not_verified", "failure_not_verified"},
    {FailureCode::ChecksumMismatch, "checksum_mismatch", "failure_checksum_mismatch"},
    {FailureCode::ArchiveInvalid, "archive_invalid", "failure_archive_invalid"},
    {FailureCode::ArchiveOutOfMemory, "archive_out_of_memory", "failure_archive_out_of_memory"},
    {FailureCode::MemberNotInArchive, "member_not_in_archive", "failure_member_not_in_archive"},
    {FailureCode::FfmpegNotInArchive, "ffmpeg_not_in_archive", "failure_ffmpeg_not_in_archive"},
    {FailureCode::ProbeAnswerUnreadable, "probe_answer_unreadable",
     "failure_probe_answer_unreadable"},
    {FailureCode::ProbeAnswerTooLarge, "probe_answer_too_large", "failure_probe_answer_too_large"},
    {FailureCode::ProbeToldNothing, "probe_told_nothing", "failure_probe_told_nothing"},
    {FailureCode::JobEventsNotSent, "job_events_not_sent", "failure_job_events_not_sent"},
    {FailureCode::YtDlpUnavailable, "yt_dlp_unavailable", "yt_dlp_unavailable"},
    {FailureCode::FolderNotOpened, "folder_not_opened", "failure_folder_not_opened"},
    {FailureCode::FileNotOpened, "file_not_opened", "failure_file_not_opened"},
    {FailureCode::LinksFileUnreadable, "links_file_unreadable", "failure_links_file_unreadable"},
    {FailureCode::FileNameMissing, "file_name_missing", "failure_file_name_missing"},
    {FailureCode::UnknownOption, "unknown_option", "failure_unknown_option"},
    {FailureCode::SettingTooLong, "setting_too_long", "failure_setting_too_long"},
    {FailureCode::SettingTooLongKept, "setting_too_long_kept", "failure_setting_too_long_kept"},
    {FailureCode::SettingNotText, "setting_not_text", "failure_setting_not_text"},
    {FailureCode::ConfigTooLarge, "config_too_large", "failure_config_too_large"},
    {FailureCode::ConfigLeftAsItIs, "config_left_as_it_is", "failure_config_left_as_it_is"},
    {FailureCode::EntryIsHardLink, "entry_is_hard_link", "failure_entry_is_hard_link"},
    {FailureCode::EntryIsFolder, "entry_is_folder", "failure_entry_is_folder"},
    {FailureCode::EntryIsSymbolicLink, "entry_is_symbolic_link", "failure_entry_is_symbolic_link"},
    {FailureCode::EntryIsSpecialFile, "entry_is_special_file", "failure_entry_is_special_file"},
    {FailureCode::EntryTooLarge, "entry_too_large", "failure_entry_too_large"},
    {FailureCode::HistoryNotSaved, "history_not_saved", "failure_history_not_saved"},
    {FailureCode::InstallFolderUnknown, "install_folder_unknown",
     "unable_determine_install_location"},
    {FailureCode::ToolsFailed, "tools_failed", "failure_tools_failed"},
    {FailureCode::InstallFailed, "install_failed", "failure_install_failed"},
    {FailureCode::InstallPartial, "install_partial", "failure_install_partial"},
    {FailureCode::ChosenFolderNotText, "chosen_folder_not_text", "failure_chosen_folder_not_text"},
    {FailureCode::ChosenFileNotText, "chosen_file_not_text", "failure_chosen_file_not_text"},
    {FailureCode::FileGone, "file_gone", "failure_file_gone"},
});

// Compares codes instead of indexing by the enum's value, so the rows need not follow the order of
// FailureCode.
const CodeEntry& entry_of(FailureCode code) {
    for (const CodeEntry& entry : kCodes)
        if (entry.code == code) return entry;
    // A code without a row is treated as Text: its name is "text" and its words are the bare
    // reason.
    return kCodes[0];
}

}  // namespace

// Recursion ends because a Failure holds its causes by value and so cannot contain itself.
std::string failure_text(Language language, const Failure& failure) {
    const CodeEntry& entry = entry_of(failure.code);
    // Causes win over the failure's own reason, which is used only when there are none.
    std::string reason = failure.cause.empty() ? failure.reason : std::string();
    // Two causes that read "a" and "b" give "a; b". The separator is left out while nothing has
    // been gathered yet, so the result never starts with one.
    for (const Failure& cause : failure.cause)
        reason += (reason.empty() ? "" : "; ") + failure_text(language, cause);
    // For Text, the subject and detail are not shown.
    if (entry.key.empty()) return reason;
    // The values are inserted without being scanned again, so braces inside a path or an OS error
    // come out unchanged.
    return fill_in(tr(language, entry.key),
                   {{"subject", failure.subject}, {"reason", reason}, {"detail", failure.detail}});
}

// Replaces any causes already there with this one. The failure's own reason stays in the value,
// but failure_text passes over it while a cause is present.
Failure caused_by(Failure failure, Failure cause) {
    failure.cause.assign(1, std::move(cause));
    return failure;
}

std::string_view failure_code_name(FailureCode code) {
    return entry_of(code).name;
}

// Matches the exact spelling, case included, and the first row wins, so names must be unique in
// the table. An empty name gives nullopt, as no row has one.
std::optional<FailureCode> failure_code_of_name(std::string_view name) {
    for (const CodeEntry& entry : kCodes)
        if (entry.name == name) return entry.code;
    return std::nullopt;
}

}  // namespace korvane
