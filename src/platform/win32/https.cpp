#include "platform/https.h"

#include <windows.h>
// wincrypt.h and winhttp.h need the types of windows.h
#include <wincrypt.h>
#include <winhttp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/os_error.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetDeleter {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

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

}  // namespace

std::expected<std::string, std::string> https_get(const HttpsGet& request) {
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

    const Clock::time_point started = Clock::now();
    const int timeout = static_cast<int>(request.timeout.count());
    Internet session(WinHttpOpen(L"korvane/0.1", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::unexpected(
            failure("builder error", request.url, winhttp_error_text(GetLastError())));
    WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
    Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection)
        return std::unexpected(
            failure("error sending request", request.url, winhttp_error_text(GetLastError())));
    LPCWSTR accept[] = {L"*/*", nullptr};
    Internet handle(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, accept, WINHTTP_FLAG_SECURE));
    if (!handle)
        return std::unexpected(
            failure("error sending request", request.url, winhttp_error_text(GetLastError())));
    HINTERNET r = handle.get();
    apply_user_proxy(session.get(), r, wide_url);
    DWORD redirects = 9;
    WinHttpSetOption(r, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

    CaCheck check;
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
        return std::unexpected(failure("error sending request", url, winhttp_error_text(code)));
    }
    const std::string url = current_url(r, request.url);
    if (check.failed) return std::unexpected(failure("error sending request", url, check.reason));
    if (Clock::now() - started > request.timeout)
        return std::unexpected(failure("error sending request", url, "operation timed out"));

    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status >= 300 && status < 400 && status != 304)
        return std::unexpected(failure("error following redirect", url, "too many redirects"));
    if (status >= 400 && status < 600)
        return std::unexpected(failure(http_status_kind(status), url, ""));

    std::string body;
    ULONGLONG length = 0;
    size = sizeof length;
    if (WinHttpQueryHeaders(r, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX))
        body.reserve(static_cast<std::size_t>(std::min<ULONGLONG>(length, ULONGLONG{1} << 32)));
    const Clock::time_point body_started = Clock::now();
    char buffer[64 * 1024];
    for (;;) {
        const auto left = request.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                Clock::now() - body_started);
        if (left.count() <= 0)
            return std::unexpected(
                failure("error decoding response body", url, "operation timed out"));
        DWORD wait = static_cast<DWORD>(left.count());
        WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
        DWORD read = 0;
        if (!WinHttpReadData(r, buffer, sizeof buffer, &read))
            return std::unexpected(
                failure("error decoding response body", url, winhttp_error_text(GetLastError())));
        if (read == 0) break;
        body.append(buffer, read);
    }
    return body;
}

}  // namespace korvane
