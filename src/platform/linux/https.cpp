#include "platform/https.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "platform/linux/shared_library.h"

namespace korvane {

namespace {

// The libcurl functions the request uses.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
};

// libcurl, loaded and initialised when the first request is made.
std::expected<const Curl*, std::string> load_curl() {
    return load_functions<Curl>("libcurl.so.4", "libcurl4", [](SharedLibrary& library, Curl& curl) {
        library.find(curl.global_init, "curl_global_init");
        library.find(curl.easy_init, "curl_easy_init");
        library.find(curl.easy_cleanup, "curl_easy_cleanup");
        library.find(curl.easy_setopt, "curl_easy_setopt");
        library.find(curl.easy_getinfo, "curl_easy_getinfo");
        library.find(curl.easy_strerror, "curl_easy_strerror");
        library.find(curl.multi_init, "curl_multi_init");
        library.find(curl.multi_cleanup, "curl_multi_cleanup");
        library.find(curl.multi_add_handle, "curl_multi_add_handle");
        library.find(curl.multi_remove_handle, "curl_multi_remove_handle");
        library.find(curl.multi_perform, "curl_multi_perform");
        library.find(curl.multi_poll, "curl_multi_poll");
        library.find(curl.multi_info_read, "curl_multi_info_read");
        // The call goes through a pointer that the lookups above had to fill, so it waits for
        // their status.
        if (library.status()) curl.global_init(CURL_GLOBAL_DEFAULT);
    });
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the transfer looks at the caller's cancel and at its own deadlines.
constexpr milliseconds kPollInterval{100};

// The deleters carry the function table because the cleanup functions are reached only through it.
// unique_ptr skips them for a null handle.
struct CurlDeleter {
    const Curl* api;
    void operator()(CURL* curl) const { api->easy_cleanup(curl); }
};
struct MultiDeleter {
    const Curl* api;
    void operator()(CURLM* multi) const { api->multi_cleanup(multi); }
};

enum class Abort { None, Status, Cancelled, NoAnswer, Stalled, TooSlow, TooLarge, OutOfMemory };

// What one transfer has seen so far; the callbacks' shared state. Every callback runs on the
// calling thread, inside curl_multi_perform.
struct Transfer {
    const HttpsGet* request = nullptr;
    const Curl* api = nullptr;
    CURL* curl = nullptr;
    Clock::time_point started = Clock::now();
    Clock::time_point last_byte{};  // the body's start, then its latest bytes
    bool in_body = false;           // the final response's headers have arrived
    long status = 0;
    std::optional<std::uint64_t> length;  // announced by the final response
    Abort abort = Abort::None;
    std::string body;

    // The request's own deadlines and the caller's cancel, whatever curl's timeouts do.
    bool overdue(Clock::time_point now) {
        if (abort != Abort::None) return true;
        if (request->cancelled && request->cancelled())
            abort = Abort::Cancelled;
        else if (!in_body && now - started > request->limits.timeout)
            abort = Abort::NoAnswer;
        else if (in_body && now - last_byte > request->limits.stall_limit)
            abort = Abort::Stalled;
        else if (request->limits.deadline && now - started > *request->limits.deadline)
            abort = Abort::TooSlow;
        return abort != Abort::None;
    }
};

// Marks the end of the final response's headers: from here on the stall limit runs.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    t.api->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;  // an interim response
    char* location = nullptr;
    t.api->easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &location);
    if (status >= 300 && status < 400 && location) return n;  // curl follows it
    t.status = status;
    t.in_body = true;
    t.last_byte = Clock::now();
    if (status >= 400) {
        t.abort = Abort::Status;
        return 0;
    }
    curl_off_t length = -1;
    t.api->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) return n;
    t.length = static_cast<std::uint64_t>(length);
    if (*t.length > t.request->limits.max_body) {
        t.abort = Abort::TooLarge;
        return 0;
    }
    // Hold the body once, at its announced size, instead of growing it by doubling.
    try {
        t.body.reserve(*t.length);
    } catch (const std::bad_alloc&) {
        t.abort = Abort::OutOfMemory;
        return 0;
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t.body.size() + n > t.request->limits.max_body) {
        t.abort = Abort::TooLarge;
        return 0;
    }
    try {
        t.body.append(data, n);
    } catch (const std::bad_alloc&) {
        t.abort = Abort::OutOfMemory;
        return 0;
    }
    if (n > 0) t.last_byte = Clock::now();
    return n;
}

// curl calls it inside its own steps too: one more place where a deadline ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort; overdue has already stored why.
    return static_cast<Transfer*>(user)->overdue(Clock::now()) ? 1 : 0;
}

// Gives "kind for url (url): cause", or the same without the colon part when cause is empty.
std::string failure(std::string_view kind, std::string_view url, std::string_view cause) {
    std::string text = std::string(kind) + " for url (" + std::string(url) + ")";
    if (!cause.empty()) text += ": " + std::string(cause);
    return text;
}

// curl has one code for all failed connects, so the system's errno tells them apart. Zero, meaning
// none was recorded, falls to the default.
HttpsFailure connect_failure(const Curl& api, CURL* curl) {
    long error = 0;
    api.easy_getinfo(curl, CURLINFO_OS_ERRNO, &error);
    switch (error) {
        case ECONNREFUSED:
            return HttpsFailure::ConnectionRefused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
            return HttpsFailure::Unreachable;
        default:
            return HttpsFailure::ConnectionFailed;
    }
}

}  // namespace

Cancellable<std::string> https_get(const HttpsGet& request) {
    const auto loaded = load_curl();
    if (!loaded) return std::unexpected(loaded.error());
    const Curl& api = **loaded;
    std::unique_ptr<CURL, CurlDeleter> handle(api.easy_init(), CurlDeleter{&api});
    std::unique_ptr<CURLM, MultiDeleter> multi(api.multi_init(), MultiDeleter{&api});
    if (!handle || !multi)
        return std::unexpected(failure("builder error", request.url, "could not create a client"));
    Transfer t;
    t.request = &request;
    t.api = &api;
    t.curl = handle.get();
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* c = handle.get();
    api.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    api.easy_setopt(c, CURLOPT_USERAGENT, "korvane/0.1");
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(c, CURLOPT_MAXREDIRS, 9L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) api.easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    if (!request.proxy.empty()) api.easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Dropping a transfer whose name lookup still runs must not wait for the lookup.
    api.easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.limits.timeout.count());
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    // The transfer is driven here, in steps of at most kPollInterval, so that a cancel or a
    // passed deadline ends it at once even where curl itself would go on waiting.
    api.multi_add_handle(multi.get(), c);
    CURLcode code = CURLE_OK;
    bool done = false;
    std::uint64_t reported = 0;
    Clock::time_point last_report{};
    while (!done) {
        int running = 0;
        if (api.multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = api.multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            code = message->data.result;
            done = true;
        }
        if (done || t.abort != Abort::None) break;
        const auto now = Clock::now();
        if (t.overdue(now)) break;
        if (request.progress && t.in_body && t.body.size() != reported &&
            now - last_report >= kPollInterval) {
            reported = t.body.size();
            last_report = now;
            request.progress(reported, t.length);
        }
        api.multi_poll(multi.get(), nullptr, 0, static_cast<int>(kPollInterval.count()), nullptr);
    }
    api.multi_remove_handle(multi.get(), c);

    char* effective = nullptr;
    api.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string url = effective ? effective : request.url;
    const std::string cause = error_buffer[0] ? error_buffer : api.easy_strerror(code);
    const auto plain = [&](HttpsFailure kind) {
        return std::unexpected(https_failure(kind, url, request));
    };

    switch (t.abort) {
        case Abort::Status:
            return std::unexpected(failure(http_status_kind(t.status), url, ""));
        case Abort::Cancelled:
            return std::unexpected(Cancelled{});
        case Abort::NoAnswer:
            return plain(HttpsFailure::NoAnswer);
        case Abort::Stalled:
            return plain(HttpsFailure::Stalled);
        case Abort::TooSlow:
            return plain(HttpsFailure::TooSlow);
        case Abort::TooLarge:
            return plain(HttpsFailure::TooLarge);
        case Abort::OutOfMemory:
            return std::unexpected(failure("error decoding response body", url, "out of memory"));
        case Abort::None:
            break;
    }
    if (code == CURLE_OK) {
        if (request.progress) request.progress(t.body.size(), t.length);
        return std::move(t.body);
    }
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return plain(HttpsFailure::NameNotResolved);
        case CURLE_COULDNT_CONNECT:
            return plain(connect_failure(api, c));
        case CURLE_OPERATION_TIMEDOUT:
            return plain(t.in_body ? HttpsFailure::Stalled : HttpsFailure::NoAnswer);
        case CURLE_TOO_MANY_REDIRECTS:
            return std::unexpected(failure("error following redirect", url, cause));
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return std::unexpected(failure("builder error", url, cause));
        default:
            return std::unexpected(failure(
                t.in_body ? "error decoding response body" : "error sending request", url, cause));
    }
}

}  // namespace korvane
