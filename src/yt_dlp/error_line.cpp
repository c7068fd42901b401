#include "yt_dlp/error_line.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "platform/https.h"

namespace korvane {

namespace {

constexpr std::string_view kErrorPrefix = "ERROR: ";

// A sentence is advice for the command line when it names an option or yt-dlp's update
// switch, or asks for a bug report.
bool is_advice(std::string_view sentence) {
    sentence = trim(sentence);
    constexpr std::array kMarks = {std::string_view("--"), std::string_view("yt-dlp -U"),
                                   std::string_view("please report this issue"),
                                   std::string_view("Confirm you are on the latest version")};
    return std::ranges::any_of(kMarks, [&](std::string_view mark) {
        return sentence.find(mark) != std::string_view::npos;
    });
}

// The sentences (ending at ". " or "; ") before the first piece of advice. The first one
// always stays: it may quote a URL that starts with "--".
std::string_view without_advice(std::string_view reason) {
    const auto boundary_from = [&](std::size_t from) {
        for (std::size_t at = reason.find_first_of(".;", from); at != std::string_view::npos;
             at = reason.find_first_of(".;", at + 1))
            if (at + 1 < reason.size() && reason[at + 1] == ' ') return at;
        return std::string_view::npos;
    };
    std::size_t end = boundary_from(0);
    while (end != std::string_view::npos) {
        const std::size_t next = boundary_from(end + 2);
        const std::size_t stop = next == std::string_view::npos ? reason.size() : next;
        if (is_advice(reason.substr(end + 2, stop - end - 2))) return reason.substr(0, end);
        end = next;
    }
    return reason;
}

}  // namespace

std::optional<std::string> yt_dlp_error_reason(std::string_view line) {
    if (!line.starts_with(kErrorPrefix)) return std::nullopt;
    std::string_view reason = line.substr(kErrorPrefix.size());
    if (const auto caused = reason.find(" (caused by "); caused != std::string_view::npos)
        reason = reason.substr(0, caused);
    reason = trim(without_advice(reason));
    std::string text(reason);
    // "[generic] None: ..." names a video id that yt-dlp did not know yet.
    if (text.starts_with('[')) {
        const std::size_t close = text.find("] None: ");
        if (close != std::string::npos && text.find(' ') > close) text.erase(close + 2, 6);
    }
    return text;
}

bool is_format_unavailable(std::string_view reason) {
    return reason.find("Requested format is not available") != std::string_view::npos;
}

bool is_missing_audio(std::string_view reason) {
    return reason.find("unable to obtain file audio codec") != std::string_view::npos;
}

std::optional<Failure> network_failure(std::string_view reason, std::string_view url) {
    const auto says = [&](std::initializer_list<std::string_view> marks) {
        return std::ranges::any_of(marks, [&](std::string_view mark) {
            return reason.find(mark) != std::string_view::npos;
        });
    };
    // Python's words for the errno (Linux, then Windows' WSA codes), as urllib and requests
    // quote them.
    std::optional<FailureCode> failure;
    if (says({"[Errno 111]", "[Errno 10061]", "Connection refused", "actively refused"}))
        failure = FailureCode::ConnectionRefused;
    else if (says({"[Errno -2]", "[Errno -3]", "[Errno -5]", "[Errno 11001]", "[Errno 11002]",
                   "Name or service not known", "Temporary failure in name resolution",
                   "getaddrinfo failed", "No address associated with hostname"}))
        failure = FailureCode::NameNotResolved;
    else if (says({"[Errno 101]", "[Errno 113]", "[Errno 10051]", "[Errno 10065]",
                   "Network is unreachable", "No route to host"}))
        failure = FailureCode::Unreachable;
    else if (says({"timed out", "[Errno 110]", "[Errno 10060]"}))
        failure = FailureCode::NoAnswerInTime;
    if (!failure) return std::nullopt;
    return Failure{*failure, url_host(url)};
}

std::string_view cookie_problem_key(std::string_view reason) {
    const auto has = [reason](std::string_view part) {
        return reason.find(part) != std::string_view::npos;
    };
    // yt-dlp's words, both versions: no profile of that browser in the usual places.
    if (has("cookies database in")) return "cookies_not_found";
    // Chrome and its kin hold the database open while they run (Windows); the newer yt-dlp
    // says so, the older one fails to open the file.
    if (has("Could not copy Chrome cookie database") ||
        (has("Permission denied") && has("Cookies")))
        return "cookies_locked";
    // App-bound encryption (Chrome 127 and later on Windows) and a key that cannot be had.
    if (has("Failed to decrypt with DPAPI") || has("cannot decrypt v10 cookies") ||
        has("cannot decrypt v11 cookies"))
        return "cookies_encrypted";
    if (has("does not look like a Netscape format cookies file")) return "cookies_bad_file";
    if (has("failed to load cookies") || has("failed to read from keyring") ||
        has("secretstorage not available"))
        return "cookies_unreadable";
    return {};
}

std::optional<std::string> cookie_exception_reason(std::string_view line) {
    // "Name: reason", the name Python's dotted exception class ("http.cookiejar.LoadError").
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!name.ends_with("Error") || name.find(' ') != std::string_view::npos) return std::nullopt;
    const std::string_view reason = trim(line.substr(colon + 2));
    if (cookie_problem_key(reason).empty()) return std::nullopt;
    return std::string(reason);
}

}  // namespace korvane
