// Blocking HTTPS GET of a whole body, the one network operation of the program.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

struct HttpsGet {
    std::string url;
    // Bounds the wait for the response, and again, separately, the reading of the body.
    std::chrono::milliseconds timeout{30'000};
    std::filesystem::path ca_file;  // empty: the system's certificate store
};

// GET with User-Agent "korvane/0.1" and Accept "*/*"; at most 9 redirects in a row;
// certificates always verified; proxies as the system configures them. A 4xx or 5xx
// status is a failure. Error texts read "<kind> for url (URL)[: cause]".
std::expected<std::string, std::string> https_get(const HttpsGet& request);

// "HTTP status client error (404 Not Found)" and the like, for status 400 to 599.
std::string http_status_kind(long status);

}  // namespace korvane
