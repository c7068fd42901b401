#include "platform/https.h"

#include <array>
#include <cstdio>
#include <utility>

namespace korvane {

namespace {

// Reason phrases of the statuses that can fail a request.
constexpr std::array<std::pair<long, std::string_view>, 40> kReasons{{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// "30 s", "1.5 s".
std::string seconds_text(std::chrono::milliseconds span) {
    if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
    char text[32];
    // Rounds to a tenth of a second: 1270 ms prints 1.3 s, and 40 ms prints 0.0 s.
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(span.count()) / 1000.0);
    return text;
}

// "512 MiB", "4096 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // One byte over 512 MiB prints as 536870913 bytes, so the limit shown is exact and not
    // rounded.
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string url_host(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    // The path goes first, so that an @ or a colon inside it is not taken for user info or a port:
    // user@host:8443/a:b becomes user@host:8443, then host:8443, then host.
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    // An IPv6 host has colons of its own, so it is cut after its closing bracket, which stays in
    // the result. Without that bracket, npos + 1 wraps to 0 and the result is empty.
    if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
    return std::string(url.substr(0, url.find(':')));
}

Failure https_failure(HttpsFailure failure, std::string_view url, const HttpsGet& request) {
    std::string host = url_host(url);
    switch (failure) {
        case HttpsFailure::NameNotResolved:
            return {FailureCode::NameNotResolved, std::move(host)};
        case HttpsFailure::ConnectionRefused:
            return {FailureCode::ConnectionRefused, std::move(host)};
        case HttpsFailure::Unreachable:
            return {FailureCode::Unreachable, std::move(host)};
        case HttpsFailure::ConnectionFailed:
            return {FailureCode::ConnectionFailed, std::move(host)};
        case HttpsFailure::NoAnswer:
            return {FailureCode::NoAnswerWithin, std::move(host),
                    seconds_text(request.limits.timeout)};
        case HttpsFailure::Stalled:
            return {FailureCode::DownloadStalled, std::move(host),
                    seconds_text(request.limits.stall_limit)};
        case HttpsFailure::TooSlow:
            return {FailureCode::DownloadTooSlow, std::move(host),
                    seconds_text(request.limits.deadline.value_or(std::chrono::milliseconds{0}))};
        case HttpsFailure::TooLarge:
            return {FailureCode::DownloadTooLarge, std::move(host),
                    size_text(request.limits.max_body) + ": " + std::string(url)};
    }
    return {FailureCode::ConnectionFailed, std::move(host)};
}

std::string http_status_kind(long status) {
    // Stands when the table has no entry: 499 gives "HTTP status client error (499 <unknown status
    // code>)".
    std::string_view reason = "<unknown status code>";
    for (const auto& [code, text] : kReasons) {
        if (code == status) {
            reason = text;
            break;
        }
    }
    // Relies on the caller passing 400 to 599, since a status below 400 would be worded as a
    // client error too.
    const char* kind = status >= 500 ? "HTTP status server error (" : "HTTP status client error (";
    return kind + std::to_string(status) + " " + std::string(reason) + ")";
}

}  // namespace korvane

namespace korvane {

ProxyParts proxy_parts(std::string_view proxy) {
    ProxyParts parts;
    if (const auto scheme_end = proxy.find("://"); scheme_end != std::string_view::npos) {
        parts.scheme = std::string(proxy.substr(0, scheme_end));
        proxy.remove_prefix(scheme_end + 3);
    } else {
        parts.scheme = "http";
    }
    for (char& c : parts.scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (const auto slash = proxy.find('/'); slash != std::string_view::npos)
        proxy = proxy.substr(0, slash);
    if (const auto at = proxy.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = proxy.substr(0, at);
        const auto colon = user.find(':');
        parts.user = std::string(user.substr(0, colon));
        if (colon != std::string_view::npos) parts.password = std::string(user.substr(colon + 1));
        proxy.remove_prefix(at + 1);
    }
    parts.host_port = std::string(proxy);
    return parts;
}

}  // namespace korvane
