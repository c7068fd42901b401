#include "app/failure_fixes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/app.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/system_name.h"
#include "tools/locations.h"

namespace korvane {

namespace {

constexpr std::size_t kReportLogLines = 30;       // the end of the log a report carries
constexpr int kDefaultRetryMinutes = 10;          // "Retry later" when yt-dlp names no time
constexpr std::string_view kReportMark = "MARK";  // stands for the run's own random mark

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 &&
            digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percent_encoded(std::string_view text, bool upper) {
    constexpr std::string_view kUpper = "0123456789ABCDEF", kLower = "0123456789abcdef";
    const std::string_view digits = upper ? kUpper : kLower;
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

// The user and password part of a URL ("user:pass" of "http://user:pass@host:1"); empty when
// it has none.
std::string_view user_info(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    const std::size_t at = url.rfind('@');
    return at == std::string_view::npos ? std::string_view() : url.substr(0, at);
}

// The proxy's URL with its user and password as "***".
std::string proxy_without_user(std::string_view proxy) {
    const std::string_view info = user_info(proxy);
    if (info.empty()) return std::string(proxy);
    const std::size_t begin = static_cast<std::size_t>(info.data() - proxy.data());
    std::string out(proxy);
    out.replace(begin, info.size(), "***:***");
    return out;
}

bool needs_quotes(std::string_view arg) {
    if (arg.empty()) return true;
    return std::ranges::any_of(arg, [](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_./:=,+@").find(c) != std::string_view::npos);
    });
}

std::string_view state_word(ItemState state) {
    switch (state) {
        case ItemState::Waiting:
            return "waiting";
        case ItemState::Running:
            return "running";
        case ItemState::Done:
            return "done";
        case ItemState::AlreadyThere:
            return "already there";
        case ItemState::Failed:
            return "failed";
        case ItemState::Cancelled:
            return "cancelled";
    }
    return {};
}

// The last lines of text, at most count of them.
std::string_view last_lines(std::string_view text, std::size_t count) {
    std::size_t begin = text.size();
    for (std::size_t n = 0; n < count && begin > 0; ++n) {
        const std::size_t feed = text.rfind('\n', begin - 1);
        if (feed == std::string_view::npos) return text;
        begin = feed;
    }
    return begin < text.size() && text[begin] == '\n' ? text.substr(begin + 1) : text.substr(begin);
}

}  // namespace

void adopt_cookies_and_proxy(QueueItem& item, const DownloadOptions& options) {
    Settings next = *item.settings;
    next.options.cookies = options.cookies;
    next.options.cookies_file = options.cookies_file;
    next.options.proxy = options.proxy;
    item.settings = std::make_shared<const Settings>(std::move(next));
    item.retry_with_options_of_now = false;
}

std::vector<std::string> proxy_secrets(std::string_view proxy) {
    const std::string_view info = user_info(trim(proxy));
    std::vector<std::string> secrets;
    if (info.empty()) return secrets;
    const std::size_t colon = info.find(':');
    for (const std::string_view part :
         {info.substr(0, colon),
          colon == std::string_view::npos ? std::string_view() : info.substr(colon + 1)}) {
        if (part.empty()) continue;
        const std::string decoded = percent_decoded(part);
        for (std::string form : {std::string(part), decoded, percent_encoded(decoded, true),
                                 percent_encoded(decoded, false)})
            if (!form.empty() && std::ranges::find(secrets, form) == secrets.end())
                secrets.push_back(std::move(form));
    }
    // A longer form may hold a shorter one: it goes first, whole.
    std::ranges::sort(
        secrets, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
}

std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    return text;
}

std::string command_line_text(const std::filesystem::path& program,
                              const std::vector<std::string>& args) {
    std::string line;
    const auto add_quoted = [&line](std::string_view arg) {
        if (!line.empty()) line.push_back(' ');
        if (!needs_quotes(arg)) {
            line.append(arg);
            return;
        }
        line.push_back('\'');
        for (const char c : arg)
            if (c == '\'')
                line.append("'\\''");
            else
                line.push_back(c);
        line.push_back('\'');
    };
    add_quoted(path_to_utf8(program));
    for (const std::string& arg : args)
        add_quoted(arg);
    return line;
}

std::vector<FixAction> App::offered_fixes(const QueueItem& item) const {
    std::vector<FixAction> fixes;
    if (item.state != ItemState::Failed) return fixes;
    for (const FixAction fix : diagnosis_fixes(item.report.diagnosis.code)) {
        // The nightly build is worth a try once the stable one is current.
        if (fix == FixAction::TryNightlyYtDlp &&
            !(yt_dlp_current_ || (settings_.tools.yt_dlp_channel == YtDlpChannel::Stable &&
                                  !tools_.update_available(Tool::YtDlp) &&
                                  std::ranges::any_of(tools_.checks, [](const ToolCheck& check) {
                                      return check.tool == Tool::YtDlp &&
                                             check.freshness == ToolFreshness::UpToDate;
                                  }))))
            continue;
        if (fix == FixAction::UseFirefoxCookies &&
            item.settings->options.cookies == CookieSource::Firefox)
            continue;
        fixes.push_back(fix);
    }
    return fixes;
}

App::FixFollowUp App::take_fix(ItemId id, FixAction action) {
    QueueItem* item = item_to_change(id);
    if (!item || item->state != ItemState::Failed) return FixFollowUp::None;
    const Language language = settings_.language;
    // The item retried with its own options changed; what the fix changed in the settings of
    // now too, where it is the user's choice for what comes next.
    const auto retry_changed = [&](auto change) {
        Settings next = *item->settings;
        change(next.options);
        item->settings = std::make_shared<const Settings>(std::move(next));
        retry_item(id);
    };
    const auto send_to_options = [&](std::string_view note) {
        item->retry_with_options_of_now = true;
        set_status(note);
        status_is_message_ = true;
        return FixFollowUp::OpenOptions;
    };
    switch (action) {
        case FixAction::UseFirefoxCookies:
            edit_settings().options.cookies = CookieSource::Firefox;
            retry_changed([](DownloadOptions& o) { o.cookies = CookieSource::Firefox; });
            return FixFollowUp::None;
        case FixAction::ChooseCookiesFile: {
            edit_settings().options.cookies = CookieSource::File;
            auto file = services_.pick_cookies_file
                            ? services_.pick_cookies_file(tr(language, "select_cookies_file"))
                            : std::nullopt;
            if (!file) {  // the picker answers later, beside the window: the user retries then
                item->retry_with_options_of_now = true;
                return FixFollowUp::OpenOptions;
            }
            edit_settings().options.cookies_file = *file;
            retry_changed([&](DownloadOptions& o) {
                o.cookies = CookieSource::File;
                o.cookies_file = *file;
            });
            return FixFollowUp::None;
        }
        case FixAction::CloseBrowserAndRetry:
            retry_item(id);
            return FixFollowUp::None;
        case FixAction::UseBrowserCookies:
            return send_to_options("fix_choose_browser");
        case FixAction::CheckProxy:
            return send_to_options("fix_check_proxy_note");
        case FixAction::InstallDeno:
        case FixAction::UpdateYtDlp:
        case FixAction::TryNightlyYtDlp:
        case FixAction::InstallFfmpeg:
            // The one tool the failure needs; the item runs again once it is in place.
            retry_after_install_ = id;
            if (action == FixAction::TryNightlyYtDlp)
                try_nightly_yt_dlp();
            else
                update_tool(action == FixAction::InstallDeno     ? Tool::Deno
                            : action == FixAction::InstallFfmpeg ? Tool::Ffmpeg
                                                                 : Tool::YtDlp);
            if (!install_job_) retry_after_install_.reset();
            return FixFollowUp::None;
        case FixAction::RetryLater: {
            int minutes = kDefaultRetryMinutes;
            if (item->report.diagnosis.code == Diagnosis::RateLimited &&
                !item->report.diagnosis.subject.empty())
                minutes = std::max(1, std::atoi(item->report.diagnosis.subject.c_str()));
            const auto at = std::chrono::system_clock::now() + std::chrono::minutes(minutes);
            item->retry_at = at;
            retry_item(id);
            return FixFollowUp::None;
        }
        case FixAction::WaitForVideo:
            retry_changed([](DownloadOptions& o) { o.wait_for_video = true; });
            return FixFollowUp::None;
        case FixAction::UseShorterNames:
            edit_settings().options.short_names = true;
            retry_changed([](DownloadOptions& o) { o.short_names = true; });
            return FixFollowUp::None;
    }
    return FixFollowUp::None;
}

void App::note_tool_version(Tool tool, std::string version) {
    tool_versions_[tool] = std::move(version);
}

std::string App::item_report(ItemId id) const {
    const QueueItem* item = find_item(id);
    if (!item) return {};
    const Settings& s = *item->settings;
    std::string report = "korvane " KORVANE_VERSION " on " + system_name() + "\n";
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe}) {
        report += std::string(tool_title(tool)) + ": ";
        const auto path = tool_path(services_.tools, tool);
        std::error_code error;
        const bool there = path && std::filesystem::exists(*path, error);
        const auto version = tool_versions_.find(tool);
        const InstalledTool* asked = tools_.find(tool);
        if (!there)
            report += "not installed";
        else if (version != tool_versions_.end())
            report += version->second;
        else if (asked && !asked->version.empty())
            report += asked->version;
        else
            report += "version not known";
        if (path) report += " (" + path_to_utf8(*path) + ")";
        report += "\n";
    }
    // The arguments the item's run is given, the run's random mark standing as MARK; the
    // proxy without its user and password. A cookies file is named by its path alone.
    DownloadRequest request = request_for(*item, services_.tools);
    request.options.proxy = proxy_without_user(trim(request.options.proxy));
    const auto yt_dlp = tool_path(services_.tools, Tool::YtDlp);
    report += "Command: " +
              command_line_text(yt_dlp.value_or(std::filesystem::path(tool_file_name(Tool::YtDlp))),
                                download_arguments(request, kReportMark)) +
              "\n";
    report += "Link: " + item->url + "\n";
    report += "State: " + std::string(state_word(item->state)) + "\n";
    report += "Status: " + item_status(*item, settings_.language) + "\n";
    if (item->state == ItemState::Failed) {
        report += "Failure: " + std::string(diagnosis_name(item->report.diagnosis.code)) + "\n";
        if (!item->report.error.empty()) report += "yt-dlp's reason: " + item->report.error + "\n";
    }
    report += "Log (its last lines):\n";
    report += std::string(last_lines(item->activity.log.text, kReportLogLines));
    if (!report.ends_with('\n')) report += "\n";
    // A password or user of the proxy or the link may stand in yt-dlp's own words too.
    std::vector<std::string> secrets = proxy_secrets(s.options.proxy);
    for (std::string& secret : proxy_secrets(item->url))
        secrets.push_back(std::move(secret));
    std::ranges::sort(
        secrets, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return without_secrets(std::move(report), secrets);
}

}  // namespace korvane
