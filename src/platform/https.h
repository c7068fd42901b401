// HTTPS GET of a whole body, the one network operation of the program. It blocks its caller,
// but the caller can stop it at any moment and watches the bytes arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/cancel.h"

namespace korvane {

// The bounds of one request. The defaults are those of every release the program fetches.
struct HttpsLimits {
    // Bounds the wait for the final response's headers, redirects and handshakes included.
    std::chrono::milliseconds timeout{30'000};
    // Bounds the silence while the body arrives: a slow body that keeps moving may take as
    // long as it needs.
    std::chrono::milliseconds stall_limit{60'000};
    // A larger body fails the request before it is held in memory; the largest real release
    // asset is about 150 MB.
    std::uint64_t max_body = std::uint64_t{512} << 20;
    // Bounds the whole request, from its start to the body's end, however it keeps moving;
    // none: a release takes as long as it needs.
    std::optional<std::chrono::milliseconds> deadline{};

    bool operator==(const HttpsLimits&) const = default;
};

struct HttpsGet {
    std::string url;
    HttpsLimits limits;
    std::filesystem::path ca_file;  // empty: the system's certificate store
    // Polled on the calling thread at least every 100 ms; true stops the request at once.
    std::function<bool()> cancelled;
    // Called on the calling thread as the body arrives, at most about ten times a second and
    // once at its end; total is the announced length, if any.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
    // "http://user:pass@host:port", "socks5://host:port"; empty: as the system configures it
    // (Windows: the user's proxy settings; Linux: libcurl's proxy variables).
    std::string proxy;
};

// GET with User-Agent "korvane/0.1" and Accept "*/*"; at most 9 redirects in a row;
// certificates always verified; request.proxy, else proxies as the system configures them. A 4xx or
// 5xx status is a failure. The request's own deadlines hold whatever the HTTP library does. Errors:
// Cancelled; plain words naming the host when it cannot be reached, does not answer or stops
// sending; otherwise "<kind> for url (URL)[: cause]".
Cancellable<std::string> https_get(const HttpsGet& request);

// "HTTP status client error (404 Not Found)" and the like, for status 400 to 599.
std::string http_status_kind(long status);

// Why a request failed, as far as the program tells the user apart.
enum class HttpsFailure {
    NameNotResolved,    // DNS: most often no network at all
    ConnectionRefused,  // nothing listens there
    Unreachable,        // no route: no network, or a network without a way out
    ConnectionFailed,   // could not connect, reason unknown
    NoAnswer,           // no response within the timeout
    Stalled,            // the body stopped arriving
    TooLarge,           // over limits.max_body
    TooSlow,            // not done within limits.deadline
};

// One of the failures above as a value naming the host of url, with the limit it passed; the
// catalogue has its words.
Failure https_failure(HttpsFailure failure, std::string_view url, const HttpsGet& request);

// A proxy setting taken apart, for a library that wants its parts one by one.
struct ProxyParts {
    std::string scheme;     // "http" when none is written; lower case
    std::string host_port;  // "127.0.0.1:8080"
    std::string user;       // empty: none
    std::string password;
    bool operator==(const ProxyParts&) const = default;
};
ProxyParts proxy_parts(std::string_view proxy);

// The host part of an https URL ("github.com" for "https://github.com/a/b").
std::string url_host(std::string_view url);

}  // namespace korvane
