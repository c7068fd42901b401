// yt-dlp's reason for a failure read against a table of the failures users meet: a code, plain
// words in the user's language and what to do about it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

// The failures the table tells apart; Unknown keeps yt-dlp's own words.
enum class Diagnosis : std::uint8_t {
    Unknown,
    CookiesNotFound,      // the chosen browser's cookies are not on this computer
    CookiesLocked,        // a Chromium browser holds them while it runs (Windows)
    CookiesEncrypted,     // app-bound encryption (Chromium on Windows)
    CookiesBadFile,       // a cookies file that is not in the Netscape format
    CookiesUnreadable,    // the keyring or the database could not be read
    BotCheck,             // "Sign in to confirm you're not a bot"
    LoginRequired,        // registered users only
    MembersOnly,          // a channel's members only
    PrivateVideo,         // private
    AgeRestricted,        // sign in to confirm the age
    NoJavaScriptRuntime,  // the site's player needs Deno
    SignatureFailed,      // the signature or n challenge was not solved
    FormatUnavailable,    // "Requested format is not available"
    ExtractorFailed,      // the page could not be read as yt-dlp knows it
    Forbidden,            // HTTP 403
    FfmpegMissing,        // FFmpeg is needed and not there
    FfmpegFailed,         // FFmpeg failed on the file
    NotFound,             // HTTP 404
    UnsupportedUrl,       // no extractor for the link
    NoVideo,              // the page holds no video
    VideoUnavailable,     // removed or taken down
    RateLimited,          // HTTP 429 and the sites' own words for it
    GeoBlocked,           // not available in this country
    LiveNotStarted,       // a live event yet to begin
    Premiere,             // a premiere yet to begin
    DiskFull,             // no space left where the file goes
    PermissionDenied,     // the folder cannot be written: read-only, not the user's
    NameTooLong,          // the file's name is too long for the system
    ProxyUnreachable,     // the proxy refused or could not be reached
    NameNotResolved,      // the site's host name did not resolve
    ConnectionRefused,    // the site refused the connection
    Unreachable,          // no route to the site
    NoAnswerInTime,       // the site did not answer in time
};

// What a failure's button does; the App carries each out in one place.
enum class FixAction : std::uint8_t {
    UseFirefoxCookies,
    ChooseCookiesFile,
    CloseBrowserAndRetry,
    UseBrowserCookies,
    InstallDeno,
    UpdateYtDlp,
    TryNightlyYtDlp,
    InstallFfmpeg,
    RetryLater,
    WaitForVideo,
    UseShorterNames,
    CheckProxy,
};

// What the download was, as far as the words need it.
struct DiagnosisContext {
    std::string_view url = {};     // the link: the host of a network failure
    std::string_view proxy = {};   // the proxy setting; every connection goes there when set
    std::string_view folder = {};  // the output folder, named when it cannot be written
    bool without_ffmpeg = false;
};

// A reason read against the table.
struct Diagnosed {
    Diagnosis code = Diagnosis::Unknown;
    std::string subject{};  // a host, a folder, minutes to wait
    std::string reason{};   // yt-dlp's words without its jargon, for Unknown and the log
    bool operator==(const Diagnosed&) const = default;
};

// The reason of yt-dlp's last error line (yt_dlp_error_reason), with the warning before it that
// tells why, if any (a JavaScript runtime missing, a signature not solved).
Diagnosed diagnose(std::string_view reason, std::string_view warning,
                   const DiagnosisContext& context);

// Whether a warning line's reason is one the diagnosis takes as the cause of a later error.
bool is_telling_warning(std::string_view warning);

// The failure in plain words, in language; Unknown frames yt-dlp's words.
std::string diagnosis_text(Language language, const Diagnosed& diagnosed);

// What can be done about it, the first the one a row shows; none for plain words alone.
std::span<const FixAction> diagnosis_fixes(Diagnosis code);

// The code's name, as a report names it ("http_404").
std::string_view diagnosis_name(Diagnosis code);

// The catalogue key of an action's button.
std::string_view fix_action_key(FixAction action);

// yt-dlp's words without its jargon: "ERROR: ", the extractor and id ("[generic] clip: "), and a
// Python exception's wrapping ("<urlopen error ...>").
std::string without_jargon(std::string_view reason);

// Minutes to wait that a rate limit's words suggest ("for up to an hour", "in 5 minutes");
// nullopt when they name none.
std::optional<int> suggested_wait_minutes(std::string_view reason);

}  // namespace korvane
