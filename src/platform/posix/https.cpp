/*
 * Performs one blocking HTTPS GET with libcurl and returns the whole body, or an error text naming
 * the URL. https_get sets up a handle and a Transfer on its stack, and curl calls on_header,
 * on_body and on_progress with that Transfer while curl_easy_perform runs. A callback that wants
 * to stop records why in abort and returns a value that makes curl give up. Afterwards abort is
 * looked at before curl's own code, because curl knows only that a callback stopped it.
 */
#include "platform/https.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

enum class Abort { None, Status, ResponseTimeout, BodyTimeout, OutOfMemory };

// What one transfer has seen so far; the callbacks' shared state.
struct Transfer {
    // Borrowed from https_get, which owns the handle; on_header queries it during the transfer.
    CURL* curl = nullptr;
    std::chrono::milliseconds timeout{};
    Clock::time_point started = Clock::now();
    Clock::time_point body_started{};
    bool in_body = false;  // the final response's headers have arrived
    long status = 0;
    Abort abort = Abort::None;
    std::string body;
};

// Marks the end of the final response's headers: from here on the body timeout runs.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    // curl passes one header line per call, and an empty line ends a block of headers.
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;  // an interim response
    char* location = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
    if (status >= 300 && status < 400 && location) return n;  // curl follows it
    t.status = status;
    t.in_body = true;
    t.body_started = Clock::now();
    if (status >= 400) {
        t.abort = Abort::Status;
        // Any count other than n makes curl stop, so an error page's body is never downloaded.
        return 0;
    }
    // Hold the body once, at its announced size, instead of growing it by doubling.
    curl_off_t length = -1;
    // Stays at -1 when the server announces no length; the body then grows as it arrives.
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
        try {
            // The announced size comes from the server, so the reservation is capped at 4 GiB (1
            // << 32 bytes). A longer body can still grow past that in on_body.
            t.body.reserve(
                static_cast<std::size_t>(std::min<curl_off_t>(length, curl_off_t{1} << 32)));
        } catch (const std::bad_alloc&) {
            t.abort = Abort::OutOfMemory;
            return 0;
        }
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    try {
        t.body.append(data, size * count);
    } catch (const std::bad_alloc&) {
        // Caught here because an exception must not unwind through curl's C code.
        t.abort = Abort::OutOfMemory;
        return 0;
    }
    return size * count;
}

// Called at least once a second while the transfer runs, data or not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    // The two phases are timed separately, each with the full timeout. With 30 s, headers that
    // arrive after 20 s leave the body until 50 s after the start. The body limit covers its whole
    // download, not the gaps between pieces.
    if (!t.in_body && now - t.started > t.timeout) {
        t.abort = Abort::ResponseTimeout;
        return 1;
    }
    if (t.in_body && now - t.body_started > t.timeout) {
        t.abort = Abort::BodyTimeout;
        return 1;
    }
    return 0;
}

// An empty cause leaves out the colon as well.
std::string failure(std::string_view kind, std::string_view url, std::string_view cause) {
    std::string text = std::string(kind) + " for url (" + std::string(url) + ")";
    if (!cause.empty()) text += ": " + std::string(cause);
    return text;
}

}  // namespace

std::expected<std::string, std::string> https_get(const HttpsGet& request) {
    static std::once_flag once;
    // Global setup must come before the first handle, and call_once keeps threads that arrive
    // together from running it twice.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return std::unexpected(failure("builder error", request.url, "could not create a client"));
    Transfer t;
    t.curl = handle.get();
    t.timeout = request.timeout;
    // Zeroed so that an empty first byte later means curl wrote no detail. curl keeps the address,
    // so the buffer has to outlive the transfer.
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* c = handle.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "korvane/0.1");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are held to https too, so one that points to plain http fails.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // Nine redirects are followed; a tenth ends in CURLE_TOO_MANY_REDIRECTS.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 9L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default, and without them on_progress, and so both timeouts, would
    // never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = curl_easy_perform(c);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    // After redirects this is the last address tried, so errors name the one that failed. The text
    // belongs to the handle and is copied here.
    const std::string url = effective ? effective : request.url;
    const std::string cause = error_buffer[0] ? error_buffer : curl_easy_strerror(code);

    switch (t.abort) {
        case Abort::Status:
            return std::unexpected(failure(http_status_kind(t.status), url, ""));
        case Abort::ResponseTimeout:
            return std::unexpected(failure("error sending request", url, "operation timed out"));
        case Abort::BodyTimeout:
            return std::unexpected(
                failure("error decoding response body", url, "operation timed out"));
        case Abort::OutOfMemory:
            return std::unexpected(failure("error decoding response body", url, "out of memory"));
        case Abort::None:
            break;
    }
    if (code == CURLE_OK) return std::move(t.body);
    if (code == CURLE_TOO_MANY_REDIRECTS)
        return std::unexpected(failure("error following redirect", url, cause));
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        return std::unexpected(failure("builder error", url, cause));
    // What is left are curl's own failures, worded by whether the body had begun.
    return std::unexpected(
        failure(t.in_body ? "error decoding response body" : "error sending request", url, cause));
}

}  // namespace korvane
