#include "download/download_options.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"

namespace korvane {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A host name (letters, digits, "-" and "." between labels), an IPv4 address, or an IPv6 one in
// brackets.
bool is_valid_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        return std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
            return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                   c == '.';
        });
    }
    if (host.size() > 253 || host.front() == '.' || host.back() == '.' ||
        host.find("..") != std::string_view::npos)
        return false;
    return std::ranges::all_of(host, [](char c) { return is_alnum(c) || c == '-' || c == '.'; });
}

bool is_valid_port(std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return !port.empty() && error == std::errc() && end == port.data() + port.size() &&
           value >= 1 && value <= 65535 && std::ranges::all_of(port, is_digit);
}

// yt-dlp's "--cookies-from-browser" name of a browser source.
std::string_view browser_name(CookieSource source) {
    return kCookieNames[static_cast<std::size_t>(source)];
}

bool is_one_of(std::string_view format, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, format) != names.end();
}

}  // namespace

bool is_valid_rate_limit(std::string_view text) {
    double unit = 1;
    if (!text.empty() && std::string_view("kKmMgG").find(text.back()) != std::string_view::npos) {
        const char letter = static_cast<char>(text.back() | 0x20);
        unit = letter == 'k' ? 1024.0 : letter == 'm' ? 1024.0 * 1024 : 1024.0 * 1024 * 1024;
        text.remove_suffix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || !std::ranges::all_of(whole, is_digit)) return false;
    if (point != std::string_view::npos &&
        (fraction.empty() || !std::ranges::all_of(fraction, is_digit)))
        return false;
    // yt-dlp rounds the bytes a second to a whole number (half to even) and refuses zero, which
    // would stall the download rather than limit it: "0.4" and "0.5" are refused, "0.6" is 1.
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    return number * unit > 0.5;
}

bool is_valid_proxy(std::string_view text) {
    // No white space or control character anywhere: yt-dlp would pass it on as it is.
    if (std::ranges::any_of(text, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        }))
        return false;
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, scheme_end);
    if (!is_one_of(scheme, {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}))
        return false;
    std::string_view rest = text.substr(scheme_end + 3);
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.find_first_of("/?#") != std::string_view::npos) return false;
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        if (at == 0) return false;
        rest.remove_prefix(at + 1);
    }
    // The port follows the last ":" that is not inside an IPv6 address's brackets.
    const std::size_t bracket = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
        return is_valid_host(rest.substr(0, colon)) && is_valid_port(rest.substr(colon + 1));
    return is_valid_host(rest);
}

namespace {

// The names of a comma-separated list, trimmed and rejoined without blanks; empty when one of
// them is not one that accepts takes.
template <typename Accepts>
std::string comma_list(std::string_view text, Accepts accepts) {
    std::string list;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view name = trim(text.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        if (!accepts(name)) return {};
        if (!list.empty()) list.push_back(',');
        list += name;
    }
    return list;
}

}  // namespace

std::string subtitle_language_list(std::string_view text) {
    return comma_list(text, [](std::string_view name) {
        // A leading "-" would exclude a language: the field names the ones wanted.
        return is_alnum(name.front()) && std::ranges::all_of(name, [](char c) {
                   return is_alnum(c) || c == '-' || c == '_' || c == '.' || c == '*';
               });
    });
}

std::string sponsor_category_list(std::string_view text) {
    return comma_list(text, [](std::string_view name) {
        return std::ranges::find(kSponsorCategories, name) != kSponsorCategories.end();
    });
}

bool is_valid_api_server(std::string_view text) {
    if (std::ranges::any_of(text, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\\';
        }))
        return false;
    std::string_view rest;
    if (text.starts_with("https://"))
        rest = text.substr(8);
    else if (text.starts_with("http://"))
        rest = text.substr(7);
    else
        return false;
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find_first_of("?#@") != std::string_view::npos) return false;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
        return is_valid_host(authority.substr(0, colon)) &&
               is_valid_port(authority.substr(colon + 1));
    return is_valid_host(authority);
}

std::expected<void, std::string> check_options(const DownloadOptions& options, Language language) {
    if (options.subtitles == SubtitleChoice::Languages &&
        subtitle_language_list(options.subtitle_languages).empty())
        return std::unexpected(std::string(tr(language, "options_bad_languages")));
    if (options.cookies == CookieSource::File) {
        std::error_code error;
        const std::string_view file = trim(options.cookies_file);
        if (file.empty() || !std::filesystem::is_regular_file(utf8_to_path(file), error))
            return std::unexpected(std::string(tr(language, "options_no_cookies_file")));
    }
    if (const std::string_view rate = trim(options.limit_rate);
        !rate.empty() && !is_valid_rate_limit(rate))
        return std::unexpected(fill_in(tr(language, "options_bad_rate"), {{"value", rate}}));
    if (const std::string_view proxy = trim(options.proxy);
        !proxy.empty() && !is_valid_proxy(proxy))
        return std::unexpected(fill_in(tr(language, "options_bad_proxy"), {{"value", proxy}}));
    for (const std::string* categories : {&options.sponsorblock_remove, &options.sponsorblock_mark})
        if (!trim(*categories).empty() && sponsor_category_list(*categories).empty())
            return std::unexpected(
                fill_in(tr(language, "options_bad_sponsor_categories"), {{"value", *categories}}));
    if (const std::string_view api = trim(options.sponsorblock_api);
        !api.empty() && !is_valid_api_server(api))
        return std::unexpected(fill_in(tr(language, "options_bad_sponsor_api"), {{"value", api}}));
    return {};
}

std::vector<std::string> option_arguments(const DownloadOptions& options, std::string_view format,
                                          bool with_ffmpeg) {
    std::vector<std::string> args;
    const auto add = [&args](std::initializer_list<std::string_view> more) {
        for (std::string_view arg : more)
            args.emplace_back(arg);
    };
    // Containers FFmpeg can put subtitles, chapters and a cover into, as yt-dlp does it.
    const bool takes_subtitles = is_one_of(format, {"mp4", "mkv", "webm"});
    const bool takes_chapters = is_one_of(format, {"mp4", "mkv", "webm", "mp3", "m4a"});
    const bool takes_cover = is_one_of(format, {"mp4", "mkv", "mp3", "m4a"});
    const bool sound_alone = is_one_of(format, {"mp3", "m4a"});
    // The flags of kOptionMembers that wait for needs, in the table's order.
    const auto add_flags = [&](FlagNeeds needs) {
        for (const OptionMember& member : kOptionMembers)
            if (member.kind == OptionKind::Flag && member.needs == needs &&
                !member.argument.empty() && options.*member.flag)
                add({member.argument});
    };

    if (options.subtitles != SubtitleChoice::None) {
        // yt-dlp's "all" would take a live stream's chat replay as a subtitle too.
        const std::string languages = options.subtitles == SubtitleChoice::All
                                          ? std::string("all,-live_chat")
                                          : subtitle_language_list(options.subtitle_languages);
        add({"--write-subs"});
        add_flags(FlagNeeds::Subtitles);
        add({"--sub-langs", languages});
        if (with_ffmpeg && takes_subtitles) {
            // mp4 keeps text subtitles as mov_text, which yt-dlp's embedder makes from SubRip
            // cleanly; webm holds WebVTT alone; SubRip is what players of mkv read best.
            // no-keep-subs: the files written for embedding go once they are in.
            add({"--embed-subs", "--convert-subs", format == "webm" ? "vtt" : "srt",
                 "--compat-options", "no-keep-subs"});
        } else if (with_ffmpeg) {
            add({"--convert-subs", "srt"});  // beside the file, as any player reads them
        }
    }
    if (with_ffmpeg) {
        add_flags(FlagNeeds::Ffmpeg);
        if (takes_chapters) add_flags(FlagNeeds::FfmpegChapters);
        const bool cover = options.thumbnail == ThumbnailChoice::Always ||
                           (options.thumbnail == ThumbnailChoice::AudioOnly && sound_alone);
        if (cover && takes_cover) add({"--embed-thumbnail"});
        // SponsorBlock's cuts and chapters are FFmpeg's work.
        const std::string remove = sponsor_category_list(options.sponsorblock_remove);
        const std::string mark = sponsor_category_list(options.sponsorblock_mark);
        if (!remove.empty()) add({"--sponsorblock-remove", remove});
        if (!mark.empty()) add({"--sponsorblock-mark", mark});
        if (const std::string_view api = trim(options.sponsorblock_api);
            (!remove.empty() || !mark.empty()) && is_valid_api_server(api))
            add({"--sponsorblock-api", api});
    }
    if (options.cookies == CookieSource::File)
        add({"--cookies", trim(options.cookies_file)});
    else if (options.cookies != CookieSource::None)
        add({"--cookies-from-browser", browser_name(options.cookies)});
    if (const std::string_view rate = trim(options.limit_rate); !rate.empty())
        add({"--limit-rate", rate});
    if (const std::string_view proxy = trim(options.proxy); !proxy.empty()) add({"--proxy", proxy});
    if (options.existing_file == ExistingFile::Overwrite) add({"--force-overwrites"});
    // A live event or premiere yet to begin: yt-dlp looks again every minute until it starts.
    if (options.wait_for_video) add({"--wait-for-video", "60"});
    add_flags(FlagNeeds::Nothing);
    return args;
}

std::optional<std::filesystem::path> numbered_name_if_taken(const std::filesystem::path& named,
                                                            std::string_view format) {
    const std::filesystem::path folder = named.parent_path();
    const std::string extension = path_to_utf8(named.extension());
    // Appended, not "." + format: GCC 12 warns falsely of an overlapping copy in that form.
    std::string converted = extension;
    if (!format.empty()) converted.assign(1, '.').append(format);
    const auto taken = [&](const std::string& stem) {
        std::error_code error;
        return std::filesystem::exists(folder / utf8_to_path(stem + extension), error) ||
               std::filesystem::exists(folder / utf8_to_path(stem + converted), error);
    };
    const std::string stem = path_to_utf8(named.stem());
    if (!taken(stem)) return std::nullopt;
    for (unsigned n = 2;; ++n) {
        const std::string numbered = stem + " (" + std::to_string(n) + ")";
        // Past that many, a folder that cannot be read: yt-dlp says what is wrong with it.
        if (!taken(numbered) || n == 100000) return folder / utf8_to_path(numbered + extension);
    }
}

std::string output_template_for(const std::filesystem::path& file) {
    std::string result;
    // yt-dlp expands "%" in the whole template: "%%" keeps the name's own "%" literal.
    for (const char c : path_to_utf8(file.stem())) {
        result.push_back(c);
        if (c == '%') result.push_back('%');
    }
    return result + ".%(ext)s";
}

}  // namespace korvane
