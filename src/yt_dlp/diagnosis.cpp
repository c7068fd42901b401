/*
 * Classifies the text of a yt-dlp error and turns the result into words, a report name and a list
 * of fixes. The checks in diagnose run from the most certain to the vaguest: cookie problems,
 * failed connections, then the marks in the rule table. Later steps may replace a vague code with
 * the cause a warning gives, or with missing FFmpeg, and fill in the subject the words need. The
 * lookups at the end read the same table by code, so one entry there ties together how a failure
 * is recognised, named and answered. That table is built once and not changed afterwards.
 */
#include "yt_dlp/diagnosis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "common/failure.h"
#include "common/text.h"
#include "platform/https.h"
#include "yt_dlp/error_line.h"

namespace korvane {

namespace {

using A = FixAction;

// These arrays live at namespace scope because the rules hold spans into them, which must stay
// valid as long as the table does. Their order matters: the first entry is the one a row shows.
constexpr std::array kCookieFixes{A::UseFirefoxCookies, A::ChooseCookiesFile,
                                  A::CloseBrowserAndRetry};
constexpr std::array kCookieFileFixes{A::ChooseCookiesFile};
constexpr std::array kSignInFixes{A::UseBrowserCookies};
constexpr std::array kRuntimeFixes{A::InstallDeno, A::UpdateYtDlp};
constexpr std::array kUpdateFixes{A::UpdateYtDlp, A::TryNightlyYtDlp};
// Serves both FFmpeg that is missing and FFmpeg that failed on a file.
constexpr std::array kFfmpegFixes{A::InstallFfmpeg};
constexpr std::array kLaterFixes{A::RetryLater};
constexpr std::array kWaitFixes{A::WaitForVideo};
constexpr std::array kNameFixes{A::UseShorterNames};
constexpr std::array kProxyFixes{A::CheckProxy};

// One failure users meet: its code, its name in a report, the catalogue key of its words, the
// parts of yt-dlp's reason that tell it (any one of them; none: only the context tells it), and
// what can be done.
struct Rule {
    Diagnosis code;
    std::string_view name;
    // Not derived from name: FfmpegMissing, for one, uses "ffmpeg_needed". For the four network
    // codes diagnosis_text takes its words from failure_text instead.
    std::string_view key;
    // Plain substrings, compared with case, which is why some phrases are listed both with and
    // without a capital.
    std::vector<std::string_view> marks;
    std::span<const FixAction> fixes;
};

// In the order they are tried: a reason may hold the marks of several ("Private video. Sign in
// ..."; a failed n challenge advises a JavaScript runtime), and the first that matches tells it.
// The cookies' come from cookie_problem_key, the network's from network_failure; both versions of
// yt-dlp at hand say each of these.
const std::vector<Rule>& rules() {
    // Unknown must stay first, since rule_of falls back to the front; having no marks, it does not
    // stop the search there. Elsewhere a narrow failure has to precede a broad one. "Sign in to
    // confirm your age" also holds the "Sign in to" of LoginRequired, so AgeRestricted comes
    // earlier, and "Premiere will begin in 2 hours" also holds the "will begin in" of
    // LiveNotStarted, so Premiere does. Before adding a mark, check which later rules it would now
    // hide.
    static const std::vector<Rule> table{
        {Diagnosis::Unknown, "unknown", "diagnosis_unknown", {}, {}},
        {Diagnosis::ProxyUnreachable,
         "proxy_unreachable",
         "diagnosis_proxy_unreachable",
         {"Unable to connect to proxy", "ProxyError", "Tunnel connection failed",
          "Cannot connect to proxy", "HTTP Error 407", "Proxy Authentication Required"},
         kProxyFixes},
        {Diagnosis::CookiesNotFound, "cookies_not_found", "cookies_not_found", {}, kCookieFixes},
        {Diagnosis::CookiesLocked, "cookies_locked", "cookies_locked", {}, kCookieFixes},
        {Diagnosis::CookiesEncrypted, "cookies_encrypted", "cookies_encrypted", {}, kCookieFixes},
        {Diagnosis::CookiesBadFile, "cookies_bad_file", "cookies_bad_file", {}, kCookieFileFixes},
        {Diagnosis::CookiesUnreadable,
         "cookies_unreadable",
         "cookies_unreadable",
         {},
         kCookieFixes},
        {Diagnosis::DiskFull,
         "disk_full",
         "diagnosis_disk_full",
         {"[Errno 28]", "No space left on device", "Disk quota exceeded", "[WinError 112]",
          "not enough space on the disk"},
         {}},
        {Diagnosis::NameTooLong,
         "name_too_long",
         "diagnosis_name_too_long",
         {"[Errno 36]", "File name too long", "[WinError 206]", "filename or extension is too long",
          "[Errno 63]"},
         kNameFixes},
        {Diagnosis::PermissionDenied,
         "permission_denied",
         "diagnosis_permission_denied",
         {"unable to open for writing", "[Errno 13]", "[Errno 1] Operation not permitted",
          "[Errno 30]", "Read-only file system", "Permission denied", "Access is denied",
          "unable to rename file", "[WinError 5]"},
         {}},
        {Diagnosis::AgeRestricted,
         "age_restricted",
         "diagnosis_age_restricted",
         {"confirm your age", "age-restricted", "age restricted", "inappropriate for some users",
          "age verification", "Age verification"},
         kSignInFixes},
        {Diagnosis::BotCheck,
         "bot_check",
         "diagnosis_bot_check",
         {"not a bot", "captcha", "CAPTCHA"},
         kSignInFixes},
        {Diagnosis::MembersOnly,
         "members_only",
         "diagnosis_members_only",
         {"members-only", "members only", "Members only", "channel's members", "Join this channel"},
         kSignInFixes},
        {Diagnosis::PrivateVideo,
         "private",
         "diagnosis_private",
         {"Private video", "This video is private", "video is private", "is a private video"},
         kSignInFixes},
        {Diagnosis::LoginRequired,
         "login_required",
         "diagnosis_login_required",
         {"only available for registered users", "Login details are needed", "login required",
          "Login required", "logged-in", "You need to log in", "Sign in to", "sign in to",
          "requires authentication", "This video requires payment"},
         kSignInFixes},
        {Diagnosis::SignatureFailed,
         "signature_failed",
         "diagnosis_signature_failed",
         {"Signature extraction failed", "Signature solving failed", "nsig extraction failed",
          "n challenge", "Unable to extract nsig", "Unable to decrypt nsig", "signature function"},
         kRuntimeFixes},
        {Diagnosis::NoJavaScriptRuntime,
         "no_javascript_runtime",
         "diagnosis_no_javascript_runtime",
         {"JavaScript runtime", "PhantomJS"},
         kRuntimeFixes},
        {Diagnosis::RateLimited,
         "rate_limited",
         "diagnosis_rate_limited",
         {"HTTP Error 429", "Too Many Requests", "rate-limited", "rate limit", "rate-limit",
          "try again later", "Try again later"},
         kLaterFixes},
        {Diagnosis::GeoBlocked,
         "geo_blocked",
         "diagnosis_geo_blocked",
         {"not available from your location", "not made this video available in your country",
          "geo restriction", "geo-restriction", "geo restricted", "not available in your country",
          "in your region"},
         {}},
        {Diagnosis::Premiere,
         "premiere",
         "diagnosis_premiere",
         {"Premieres in", "Premiere will begin", "premiere will begin", "This premiere"},
         kWaitFixes},
        {Diagnosis::LiveNotStarted,
         "live_not_started",
         "diagnosis_live_not_started",
         {"live event will begin", "This live event", "will begin in", "will begin at",
          "has not started yet", "is not live yet", "Waiting for video"},
         kWaitFixes},
        {Diagnosis::FfmpegMissing,
         "ffmpeg_missing",
         "ffmpeg_needed",
         {"ffmpeg is not installed", "ffmpeg not found", "ffprobe and ffmpeg not found",
          "ffprobe not found", "ffmpeg is not found"},
         kFfmpegFixes},
        {Diagnosis::FfmpegFailed,
         "ffmpeg_failed",
         "diagnosis_ffmpeg_failed",
         {"Postprocessing:", "ffmpeg exited with code", "Conversion failed", "Error opening output",
          "Invalid data found when processing input"},
         kFfmpegFixes},
        {Diagnosis::Forbidden, "http_403", "diagnosis_forbidden", {"HTTP Error 403"}, kUpdateFixes},
        {Diagnosis::NotFound, "http_404", "diagnosis_not_found", {"HTTP Error 404"}, {}},
        {Diagnosis::UnsupportedUrl,
         "unsupported_url",
         "diagnosis_unsupported_url",
         {"Unsupported URL"},
         {}},
        {Diagnosis::FormatUnavailable,
         "format_unavailable",
         "diagnosis_format_unavailable",
         {"Requested format is not available", "Only images are available"},
         kUpdateFixes},
        {Diagnosis::NoVideo,
         "no_video",
         "diagnosis_no_video",
         {"No video formats found", "No media found", "no video", "No video", "There's no video",
          "does not contain a video", "No formats found"},
         {}},
        {Diagnosis::VideoUnavailable,
         "video_unavailable",
         "diagnosis_video_unavailable",
         {"Video unavailable", "video is unavailable", "no longer available", "has been removed",
          "This video is unavailable", "video has been deleted", "account has been terminated"},
         {}},
        {Diagnosis::ExtractorFailed,
         "extractor_failed",
         "diagnosis_extractor_failed",
         {"Unable to extract", "Failed to parse JSON", "JSONDecodeError", "KeyError", "TypeError",
          "IndexError", "AttributeError", "'NoneType'", "Unable to download JSON",
          "Unable to download API", "Failed to download MPD manifest", "unable to extract"},
         kUpdateFixes},
        {Diagnosis::NameNotResolved, "name_not_resolved", "failure_name_not_resolved", {}, {}},
        {Diagnosis::ConnectionRefused, "connection_refused", "failure_connection_refused", {}, {}},
        {Diagnosis::Unreachable, "unreachable", "failure_unreachable", {}, {}},
        {Diagnosis::NoAnswerInTime, "no_answer_in_time", "failure_no_answer_in_time", {}, {}},
    };
    return table;
}

const Rule& rule_of(Diagnosis code) {
    for (const Rule& rule : rules())
        if (rule.code == code) return rule;
    // A code without an entry is treated as Unknown, so callers get a valid reference in any case.
    return rules().front();
}

// An empty part is found in any text, so an empty mark in the table would make its rule catch
// everything that reaches it.
bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The first rule that a mark of it in reason tells; Unknown when none does.
Diagnosis by_marks(std::string_view reason) {
    // The table's order decides, not where a mark stands in the text. Rules without marks are
    // passed over, because any_of is false for an empty list; their codes have to come from the
    // other checks in diagnose.
    for (const Rule& rule : rules())
        if (std::ranges::any_of(rule.marks,
                                [&](std::string_view mark) { return holds(reason, mark); }))
            return rule.code;
    return Diagnosis::Unknown;
}

// Keys from cookie_problem_key become codes here. A key not listed ends as Unknown, and diagnose
// returns that without trying the marks, so a new cookie key needs a line here as well as a rule.
Diagnosis of_cookie_key(std::string_view key) {
    if (key == "cookies_not_found") return Diagnosis::CookiesNotFound;
    if (key == "cookies_locked") return Diagnosis::CookiesLocked;
    if (key == "cookies_encrypted") return Diagnosis::CookiesEncrypted;
    if (key == "cookies_bad_file") return Diagnosis::CookiesBadFile;
    if (key == "cookies_unreadable") return Diagnosis::CookiesUnreadable;
    return Diagnosis::Unknown;
}

Diagnosis of_network(FailureCode code) {
    switch (code) {
        case FailureCode::NameNotResolved:
            return Diagnosis::NameNotResolved;
        case FailureCode::ConnectionRefused:
            return Diagnosis::ConnectionRefused;
        case FailureCode::Unreachable:
            return Diagnosis::Unreachable;
        // Failure codes without a counterpart of their own are reported as no answer in time.
        default:
            return Diagnosis::NoAnswerInTime;
    }
}

// The way back from of_network, for diagnosis_text, which calls it after is_network has accepted
// the code. The default therefore stands for NoAnswerInTime there.
FailureCode network_code(Diagnosis code) {
    switch (code) {
        case Diagnosis::NameNotResolved:
            return FailureCode::NameNotResolved;
        case Diagnosis::ConnectionRefused:
            return FailureCode::ConnectionRefused;
        case Diagnosis::Unreachable:
            return FailureCode::Unreachable;
        default:
            return FailureCode::NoAnswerInTime;
    }
}

// A failure that could have been caused by a missing runtime or an old yt-dlp.
bool could_be_runtime(Diagnosis code) {
    // These codes say what went wrong but not why, so a warning may replace them. A definite one
    // such as PrivateVideo is left out: a missing runtime does not explain it. Unknown belongs
    // here because the warning may be the one clue there is.
    return code == Diagnosis::FormatUnavailable || code == Diagnosis::NoVideo ||
           code == Diagnosis::ExtractorFailed || code == Diagnosis::Forbidden ||
           code == Diagnosis::Unknown;
}

// The proxy yt-dlp names ("HTTPConnection(host='127.0.0.2', port=41999)") when it took one
// from the environment.
std::string quoted_host(std::string_view reason) {
    constexpr std::string_view kMark = "host='";
    const std::size_t at = reason.find(kMark);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = reason.substr(at + kMark.size());
    // Without a closing quote, find gives npos and the rest of the text is taken.
    return std::string(rest.substr(0, rest.find('\'')));
}

// Must list the same codes that of_network returns and network_code turns back.
bool is_network(Diagnosis code) {
    return code == Diagnosis::NameNotResolved || code == Diagnosis::ConnectionRefused ||
           code == Diagnosis::Unreachable || code == Diagnosis::NoAnswerInTime;
}

}  // namespace

// Trims a view of the caller's text from the front and copies it once the prefixes are gone.
std::string without_jargon(std::string_view reason) {
    reason = trim(reason);
    // A loop, since prefixes can be stacked: "ERROR: ERROR: x" becomes "x". The first space is the
    // one that ends the prefix, so cutting just past it removes exactly the prefix.
    while (reason.starts_with("ERROR: ") || reason.starts_with("WARNING: "))
        reason.remove_prefix(reason.find(' ') + 1);
    // "[generic] clip: ", "[youtube] abc123: ", "[download] ": the extractor and the id.
    if (reason.starts_with('[')) {
        const std::size_t close = reason.find("] ");
        // A tag with a space inside is not an extractor's name. "[Errno 28] No space left on
        // device" therefore keeps its bracket, while "[download] " goes.
        if (close != std::string_view::npos &&
            reason.substr(0, close).find(' ') == std::string_view::npos) {
            reason.remove_prefix(close + 2);
            // What stands before the colon is dropped as an id if it has no space. In "[generic]
            // Unable to download webpage: timed out" it is a phrase, so the words stay.
            const std::size_t colon = reason.find(": ");
            if (colon != std::string_view::npos &&
                reason.substr(0, colon).find(' ') == std::string_view::npos)
                reason.remove_prefix(colon + 2);
        }
    }
    // An owned string from here on, because the next step cuts from the middle.
    std::string text(trim(reason));
    // "<urlopen error [Errno 111] Connection refused>": Python's wrapping of the OS words.
    if (const std::size_t open = text.find("<urlopen error "); open != std::string::npos) {
        const std::size_t close = text.find('>', open);
        if (close != std::string::npos) {
            // The closing bracket goes first: erasing the opening part would shift its index.
            // Without a closing bracket the text is left as it is.
            text.erase(close, 1);
            text.erase(open, std::string_view("<urlopen error ").size());
        }
    }
    return text;
}

std::optional<int> suggested_wait_minutes(std::string_view reason) {
    // Has no digit for the scan below to find, so it is tested beforehand and wins over any number
    // in the text.
    if (holds(reason, "an hour")) return 60;
    // "in 5 minutes", "after 30 seconds", "for 2 hours": the first number before a unit.
    for (std::size_t at = 0; at < reason.size(); ++at) {
        // Starts at the first digit of a run, so the 0 of "30" is not read as a number by itself.
        if (reason[at] < '0' || reason[at] > '9' ||
            (at > 0 && reason[at - 1] >= '0' && reason[at - 1] <= '9'))
            continue;
        int number = 0;
        const auto [end, error] =
            std::from_chars(reason.data() + at, reason.data() + reason.size(), number);
        // A number too large for int is skipped, and the test above passes over its remaining
        // digits.
        if (error != std::errc{}) continue;
        // A number not followed by a unit is ignored: in "HTTP Error 429: try again in 5 minutes",
        // 429 is followed by a colon, so the scan goes on and returns 5.
        std::string_view unit = reason.substr(static_cast<std::size_t>(end - reason.data()));
        unit = trim(unit);
        // Seconds round up to whole minutes, at least one: 30 gives 89 / 60 = 1, and 90 gives 149
        // / 60 = 2. Matching the start of the word covers singular and plural.
        if (unit.starts_with("second")) return std::max(1, (number + 59) / 60);
        if (unit.starts_with("minute")) return std::max(1, number);
        if (unit.starts_with("hour")) return number * 60;
    }
    return std::nullopt;
}

// Uses the same marks as errors do, so a warning that mentions both an n challenge and a
// JavaScript runtime counts as SignatureFailed, the earlier rule.
bool is_telling_warning(std::string_view warning) {
    const Diagnosis code = by_marks(warning);
    return code == Diagnosis::NoJavaScriptRuntime || code == Diagnosis::SignatureFailed;
}

Diagnosed diagnose(std::string_view reason, std::string_view warning,
                   const DiagnosisContext& context) {
    Diagnosed out;
    // Filled before any return, so every outcome carries the readable words. The checks below read
    // the raw reason, not this shortened one.
    out.reason = without_jargon(reason);
    // A cookie problem is final: neither the warning nor the context changes it.
    if (const auto key = cookie_problem_key(reason); !key.empty()) {
        out.code = of_cookie_key(key);
        return out;
    }
    // A setting of nothing but spaces counts as no proxy.
    const bool proxied = !trim(context.proxy).empty();
    // A connection that failed, told before the marks: an extractor's "Unable to download
    // JSON metadata: <urlopen error ...>" is the network's failure, not the extractor's.
    if (auto network = network_failure(reason, context.url)) {
        // Every connection goes to the proxy when one is set: it is the proxy that failed.
        out.code = proxied ? Diagnosis::ProxyUnreachable : of_network(network->code);
        // The host from the link; replaced below when a proxy is to blame.
        out.subject = network->subject;
    } else {
        out.code = by_marks(reason);
    }
    // Reached from a failed connection with a proxy set or from the proxy marks. Without a setting
    // the proxy came from elsewhere, so its host is looked for in yt-dlp's words and stays empty
    // if they name none.
    if (out.code == Diagnosis::ProxyUnreachable)
        out.subject = proxied ? url_host(trim(context.proxy)) : quoted_host(reason);
    // The telling test also ensures that by_marks finds a rule here, so a code is not traded for
    // Unknown. "Requested format is not available" after a warning about a missing JavaScript
    // runtime becomes NoJavaScriptRuntime.
    if (could_be_runtime(out.code) && !warning.empty() && is_telling_warning(warning))
        out.code = by_marks(warning);
    // Comes after the warning, which is the stronger evidence: a code it has replaced is no longer
    // FormatUnavailable and does not turn into missing FFmpeg.
    if (out.code == Diagnosis::FormatUnavailable && context.without_ffmpeg)
        out.code = Diagnosis::FfmpegMissing;
    // Copied into a string, so the result does not depend on the context's views staying alive.
    if (out.code == Diagnosis::PermissionDenied || out.code == Diagnosis::DiskFull)
        out.subject = std::string(context.folder);
    // When no time is named the subject stays empty, which diagnosis_text takes as the sign to use
    // the general words.
    if (out.code == Diagnosis::RateLimited)
        if (const auto minutes = suggested_wait_minutes(reason))
            out.subject = std::to_string(*minutes);
    return out;
}

std::string diagnosis_text(Language language, const Diagnosed& diagnosed) {
    // Tested ahead of the table, so these failures get their words from failure_text with the host
    // as subject.
    if (is_network(diagnosed.code))
        return failure_text(language, Failure{network_code(diagnosed.code), diagnosed.subject});
    const Rule& rule = rule_of(diagnosed.code);
    std::string_view key = rule.key;
    // A subject here is a number of minutes, set by diagnose: "5" selects the words that state the
    // wait.
    if (diagnosed.code == Diagnosis::RateLimited && !diagnosed.subject.empty())
        key = "diagnosis_rate_limited_for";
    return fill_in(tr(language, key),
                   {{"subject", diagnosed.subject}, {"reason", diagnosed.reason}});
}

// The span points at the constant arrays above, so it may be kept. It is empty for failures the
// user can't fix with a button, such as DiskFull, and for a code without a rule.
std::span<const FixAction> diagnosis_fixes(Diagnosis code) {
    return rule_of(code).fixes;
}

// Views a string literal, so it stays valid; a code without a rule is named "unknown".
std::string_view diagnosis_name(Diagnosis code) {
    return rule_of(code).name;
}

// Has no default case, so a compiler that checks switches over enums can point out an action added
// without a key.
std::string_view fix_action_key(FixAction action) {
    switch (action) {
        case A::UseFirefoxCookies:
            return "fix_use_firefox_cookies";
        case A::ChooseCookiesFile:
            return "fix_choose_cookies_file";
        case A::CloseBrowserAndRetry:
            return "fix_close_browser_retry";
        case A::UseBrowserCookies:
            return "fix_use_browser_cookies";
        case A::InstallDeno:
            return "fix_install_deno";
        case A::UpdateYtDlp:
            return "fix_update_yt_dlp";
        case A::TryNightlyYtDlp:
            return "fix_try_nightly_yt_dlp";
        case A::InstallFfmpeg:
            return "fix_install_ffmpeg";
        case A::RetryLater:
            return "fix_retry_later";
        case A::WaitForVideo:
            return "fix_wait_for_video";
        case A::UseShorterNames:
            return "fix_shorter_names";
        case A::CheckProxy:
            return "fix_check_proxy";
    }
    // Reached by a value outside the enum's named actions; the key is then empty.
    return {};
}

}  // namespace korvane
