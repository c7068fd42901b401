#include "platform/https.h"

#include <windows.h>
// wincrypt.h and winhttp.h need the types of windows.h
#include <wincrypt.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os_error.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the caller looks at its cancel, the deadlines and the bytes that have arrived.
constexpr milliseconds kPollInterval{100};
// How long a stopped request may take to notice that its handles were closed before the
// caller leaves it behind.
constexpr milliseconds kCloseGrace{100};

struct GlobalText {  // strings that WinHTTP hands out with GlobalAlloc
    LPWSTR text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text) GlobalFree(text);
    }
};

// WinHTTP's own codes (12000 and up) have their texts in winhttp.dll.
std::string winhttp_error_text(DWORD code) {
    if (code == ERROR_WINHTTP_TIMEOUT) return "operation timed out";
    if (code >= 12000 && code < 13000) {
        wchar_t* buffer = nullptr;
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        if (n && buffer) {
            std::wstring_view message(buffer, n);
            while (!message.empty() &&
                   (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
                message.remove_suffix(1);
            std::string text = to_utf8(message) + " (os error " + std::to_string(code) + ")";
            LocalFree(buffer);
            return text;
        }
    }
    return os_error_text(static_cast<int>(code));
}

std::string failure(std::string_view kind, std::string_view url, std::string_view cause) {
    std::string text = std::string(kind) + " for url (" + std::string(url) + ")";
    if (!cause.empty()) text += ": " + std::string(cause);
    return text;
}

// The test CA: server certificates are checked against it alone, on every connection of a
// redirect chain, before the response is read.
struct CaCheck {
    std::wstring host;
    HCERTSTORE roots = nullptr;
    bool failed = false;
    std::string reason;

    CaCheck() = default;
    CaCheck(const CaCheck&) = delete;
    CaCheck& operator=(const CaCheck&) = delete;
    ~CaCheck() {
        if (roots) CertCloseStore(roots, 0);
    }

    bool load(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            return false;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                  CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
            return false;
        roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        return roots && CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, der.data(), size,
                                                         CERT_STORE_ADD_ALWAYS, nullptr);
    }

    void verify(HINTERNET request) {
        PCCERT_CONTEXT cert = nullptr;
        DWORD size = sizeof cert;
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) ||
            !cert) {
            fail("no server certificate");
            return;
        }
        // The default engine with our CA among the extra certificates, then a check that the
        // chain ends at that CA: an exclusive-root engine would say it more directly, but
        // Wine's crypt32 ignores hExclusiveRoot.
        HCERTSTORE extra = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        bool ok =
            extra && CertAddStoreToCollection(extra, roots, 0, 0) &&
            CertAddStoreToCollection(extra, cert->hCertStore, 0, 0) &&
            CertGetCertificateChain(nullptr, cert, nullptr, extra, &para, 0, nullptr, &chain) &&
            chain->cChain >= 1 && chain->rgpChain[0]->cElement >= 1;
        if (ok) {
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            const PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
            PCCERT_CONTEXT ours = CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0,
                                                             CERT_FIND_EXISTING, top, nullptr);
            ok = ours != nullptr &&
                 (chain->TrustStatus.dwErrorStatus & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT}) == 0;
            if (ours) CertFreeCertificateContext(ours);
        }
        if (ok) {
            // Name, validity and usage; the root is ours, found above.
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            ssl.pwszServerName = host.data();
            CERT_CHAIN_POLICY_PARA policy{};
            policy.cbSize = sizeof policy;
            policy.pvExtraPolicyPara = &ssl;
            CERT_CHAIN_POLICY_STATUS status{};
            status.cbSize = sizeof status;
            ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
                 status.dwError == 0;
        }
        if (chain) CertFreeCertificateChain(chain);
        if (extra) CertCloseStore(extra, 0);
        CertFreeCertificateContext(cert);
        if (!ok) fail("certificate verify failed");
    }

    void fail(std::string text) {
        if (!failed) reason = std::move(text);
        failed = true;
    }
};

void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && context)
        reinterpret_cast<CaCheck*>(context)->verify(request);
}

// The per-user proxy of Internet Settings: a named proxy, or one found by auto-detection
// or a configuration script for this URL.
void apply_user_proxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
    GlobalText proxy, bypass, script;
    proxy.text = user.lpszProxy;
    bypass.text = user.lpszProxyBypass;
    script.text = user.lpszAutoConfigUrl;
    WINHTTP_PROXY_INFO info{};
    GlobalText found_proxy, found_bypass;
    if (user.fAutoDetect || script.text) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = (user.fAutoDetect ? WINHTTP_AUTOPROXY_AUTO_DETECT : 0) |
                          (script.text ? WINHTTP_AUTOPROXY_CONFIG_URL : 0);
        options.dwAutoDetectFlags =
            user.fAutoDetect ? WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A : 0;
        options.lpszAutoConfigUrl = script.text;
        options.fAutoLogonIfChallenged = TRUE;
        if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
            found_proxy.text = info.lpszProxy;
            found_bypass.text = info.lpszProxyBypass;
            WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
            return;
        }
    }
    if (proxy.text) {
        info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        info.lpszProxy = proxy.text;
        info.lpszProxyBypass = bypass.text;
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
    }
}

std::string current_url(HINTERNET request, const std::string& fallback) {
    DWORD size = 0;
    WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
    if (size == 0) return fallback;
    std::wstring url(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return fallback;
    url.resize(size / sizeof(wchar_t));
    while (!url.empty() && url.back() == L'\0')
        url.pop_back();
    return to_utf8(url);
}

// One request, shared by the caller and the thread that makes WinHTTP's blocking calls. The
// caller keeps the deadlines: when one passes, or the caller cancels, it closes the handles,
// which ends a blocking call on Windows; where it does not (Wine ignores it during a TLS
// handshake), the caller leaves the thread behind: it holds nothing but this record, and
// whatever it finishes is dropped.
struct Exchange {
    HttpsGet request;  // without the caller's callbacks
    CaCheck check;

    std::mutex mutex;
    std::condition_variable finished_changed;
    HINTERNET session = nullptr;     // guarded by mutex, like the two below
    HINTERNET connection = nullptr;  // each closed once, by whoever gets there first
    HINTERNET handle = nullptr;
    bool stopped = false;             // guarded by mutex: the caller gave up; open nothing more
    bool finished = false;            // guarded by mutex
    Cancellable<std::string> result;  // written before finished

    std::atomic<bool> in_body{false};  // the final response's headers have arrived
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::int64_t> length{-1};  // announced length, -1 when none
    std::atomic<Clock::rep> last_byte{0};  // the body's start, then its latest bytes

    // Takes ownership of a new handle and returns it; null (and the handle closed) once the
    // caller stopped.
    HINTERNET keep(HINTERNET& slot, HINTERNET value) {
        std::lock_guard lock(mutex);
        if (stopped) {
            if (value) WinHttpCloseHandle(value);
            return nullptr;
        }
        slot = value;
        return value;
    }
    void close_handles() {
        std::lock_guard lock(mutex);
        stopped = true;
        for (HINTERNET* h : {&handle, &connection, &session}) {
            if (*h) WinHttpCloseHandle(*h);
            *h = nullptr;
        }
    }
    void finish(Cancellable<std::string> outcome) {
        close_handles();
        std::lock_guard lock(mutex);
        result = std::move(outcome);
        finished = true;
        finished_changed.notify_all();
    }
};

// The blocking part, on its own thread.
Cancellable<std::string> exchange(Exchange& x) {
    const HttpsGet& request = x.request;
    const std::wstring wide_url = to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::unexpected(failure("builder error", request.url, "URL is not an https URL"));
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const auto plain = [&](HttpsFailure kind, const std::string& url) {
        return std::unexpected(JobError(https_failure(kind, url, request)));
    };
    // A failed call's text; the plain ones where the program tells the cause apart.
    const auto call_failed = [&](std::string_view kind, const std::string& url, DWORD code) {
        switch (code) {
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
                return plain(HttpsFailure::NameNotResolved, url);
            case ERROR_WINHTTP_CANNOT_CONNECT:
                return plain(HttpsFailure::ConnectionFailed, url);
            case ERROR_WINHTTP_TIMEOUT:
                return plain(x.in_body ? HttpsFailure::Stalled : HttpsFailure::NoAnswer, url);
            default:
                return std::unexpected(JobError(failure(kind, url, winhttp_error_text(code))));
        }
    };

    const int timeout = static_cast<int>(request.limits.timeout.count());
    const int stall = static_cast<int>(request.limits.stall_limit.count());
    // Local copies of the handles: the caller may close them (and clear the record's) at any
    // moment, which makes the next call here fail.
    // The proxy of the settings, in place of the user's, is the session's own (Wine takes
    // it there alone); WinHTTP speaks to HTTP proxies only.
    const std::optional<ProxyParts> proxy =
        request.proxy.empty() ? std::nullopt : std::optional(proxy_parts(request.proxy));
    if (proxy && proxy->scheme != "http" && proxy->scheme != "https")
        return std::unexpected(failure("builder error", request.url,
                                       "WinHTTP cannot use a " + proxy->scheme + " proxy"));
    const std::wstring proxy_name = proxy ? to_wide(proxy->host_port) : std::wstring();
    HINTERNET session =
        x.keep(x.session, proxy ? WinHttpOpen(L"korvane/0.1", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                              proxy_name.c_str(), WINHTTP_NO_PROXY_BYPASS, 0)
                                : WinHttpOpen(L"korvane/0.1", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::unexpected(
            failure("builder error", request.url, winhttp_error_text(GetLastError())));
    // The library's own bounds; the caller's deadlines hold where these do not.
    WinHttpSetTimeouts(session, timeout, timeout, timeout, timeout);
    HINTERNET connection =
        x.keep(x.connection, WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection) return call_failed("error sending request", request.url, GetLastError());
    LPCWSTR accept[] = {L"*/*", nullptr};
    HINTERNET r =
        x.keep(x.handle, WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, accept, WINHTTP_FLAG_SECURE));
    if (!r) return call_failed("error sending request", request.url, GetLastError());
    if (!proxy) {
        apply_user_proxy(session, r, wide_url);
    } else if (!proxy->user.empty()) {
        std::wstring user = to_wide(proxy->user), password = to_wide(proxy->password);
        WinHttpSetOption(r, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                         static_cast<DWORD>(user.size()));
        WinHttpSetOption(r, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                         static_cast<DWORD>(password.size()));
    }
    DWORD redirects = 9;
    WinHttpSetOption(r, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

    CaCheck& check = x.check;
    if (!request.ca_file.empty()) {
        if (!check.load(request.ca_file))
            return std::unexpected(
                failure("builder error", request.url, "could not read the CA file"));
        check.host = host;
        // WinHTTP trusts only the system store; our own check stands in for that part alone.
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        WinHttpSetOption(r, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&check);
        WinHttpSetOption(r, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
        WinHttpSetStatusCallback(r, on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
    }

    if (!WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(r, nullptr)) {
        const DWORD code = GetLastError();
        const std::string url = current_url(r, request.url);
        if (check.failed)
            return std::unexpected(failure("error sending request", url, check.reason));
        if (code == ERROR_WINHTTP_REDIRECT_FAILED)
            return std::unexpected(
                failure("error following redirect", url, winhttp_error_text(code)));
        return call_failed("error sending request", url, code);
    }
    const std::string url = current_url(r, request.url);
    if (check.failed) return std::unexpected(failure("error sending request", url, check.reason));

    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status >= 300 && status < 400 && status != 304)
        return std::unexpected(failure("error following redirect", url, "too many redirects"));
    if (status >= 400 && status < 600)
        return std::unexpected(failure(http_status_kind(static_cast<long>(status)), url, ""));

    std::string body;
    // Read as text: Wine's WinHTTP does not give the header as a 64-bit number.
    wchar_t announced[32] = {};
    size = sizeof announced;
    if (WinHttpQueryHeaders(r, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            announced, &size, WINHTTP_NO_HEADER_INDEX)) {
        wchar_t* end = nullptr;
        const unsigned long long length = std::wcstoull(announced, &end, 10);
        if (end != announced) {
            if (length > request.limits.max_body) return plain(HttpsFailure::TooLarge, url);
            x.length = static_cast<std::int64_t>(length);
            body.reserve(static_cast<std::size_t>(length));
        }
    }
    x.last_byte = Clock::now().time_since_epoch().count();
    x.in_body = true;
    DWORD wait = static_cast<DWORD>(stall);
    WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(r, buffer, sizeof buffer, &read))
            return call_failed("error decoding response body", url, GetLastError());
        if (read == 0) break;
        if (body.size() + read > request.limits.max_body) return plain(HttpsFailure::TooLarge, url);
        body.append(buffer, read);
        x.received = body.size();
        x.last_byte = Clock::now().time_since_epoch().count();
    }
    return body;
}

}  // namespace

Cancellable<std::string> https_get(const HttpsGet& request) {
    auto x = std::make_shared<Exchange>();
    x->request = request;
    x->request.cancelled = nullptr;
    x->request.progress = nullptr;
    const Clock::time_point started = Clock::now();
    try {
        std::thread([x] { x->finish(exchange(*x)); }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(failure("builder error", request.url, error.what()));
    }

    // The request's own deadlines, kept here whatever WinHTTP does with its timeouts.
    std::optional<JobError> stopped;
    std::uint64_t reported = 0;
    std::unique_lock lock(x->mutex);
    while (!x->finished) {
        x->finished_changed.wait_for(lock, kPollInterval);
        if (x->finished) break;
        lock.unlock();
        const auto now = Clock::now();
        const Clock::time_point last_byte{Clock::duration(x->last_byte.load())};
        const std::int64_t length = x->length;
        const std::optional<std::uint64_t> total =
            length < 0 ? std::nullopt : std::optional<std::uint64_t>(length);
        if (request.cancelled && request.cancelled())
            stopped = Cancelled{};
        else if (!x->in_body && now - started > request.limits.timeout)
            stopped = https_failure(HttpsFailure::NoAnswer, request.url, request);
        else if (x->in_body && now - last_byte > request.limits.stall_limit)
            stopped = https_failure(HttpsFailure::Stalled, request.url, request);
        else if (request.limits.deadline && now - started > *request.limits.deadline)
            stopped = https_failure(HttpsFailure::TooSlow, request.url, request);
        else if (request.progress && x->received != reported)
            request.progress(reported = x->received, total);
        lock.lock();
        if (stopped) break;
    }
    if (stopped) {
        lock.unlock();
        x->close_handles();
        lock.lock();
        // Closing ends a blocking call on Windows; give it a moment, then leave it behind.
        x->finished_changed.wait_for(lock, kCloseGrace, [&] { return x->finished; });
        return std::unexpected(std::move(*stopped));
    }
    auto result = std::move(x->result);
    lock.unlock();
    if (result && request.progress) {
        const std::int64_t length = x->length;
        request.progress(result->size(),
                         length < 0 ? std::nullopt : std::optional<std::uint64_t>(length));
    }
    return result;
}

}  // namespace korvane
