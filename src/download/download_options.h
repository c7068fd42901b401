// What yt-dlp is told for the options of a download (settings/config.h holds them and the
// table of their members), and the checks on them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localization/catalogue.h"
#include "settings/config.h"

namespace korvane {

// "500K", "2M", "1.5M", "800": bytes a second, digits with an optional fraction and an optional
// K, M or G (either case); at least one byte a second once yt-dlp rounds it ("0.4" is zero).
bool is_valid_rate_limit(std::string_view text);
// scheme://[user[:password]@]host[:port][/], the scheme one of http, https, socks4, socks4a,
// socks5, socks5h; the host a name, an IPv4 address or a bracketed IPv6 one; the port 1-65535.
bool is_valid_proxy(std::string_view text);
// "en, ja" -> "en,ja"; each name letters, digits and "-_.*" (yt-dlp reads a name as a pattern),
// starting with a letter or digit; empty when the text names none or a name breaks that.
std::string subtitle_language_list(std::string_view text);

// The SponsorBlock categories korvane offers, as both yt-dlp versions name them.
inline constexpr std::array<std::string_view, 8> kSponsorCategories{
    "sponsor", "selfpromo", "intro", "outro", "interaction", "preview", "filler", "music_offtopic"};
// "sponsor, intro" -> "sponsor,intro"; empty when it names none or one not in kSponsorCategories.
std::string sponsor_category_list(std::string_view text);
// http(s)://host[:port][/path] without white space or quotes: the SponsorBlock server.
bool is_valid_api_server(std::string_view text);

// Whether options can be used as they are; else the text the user reads, in language. A
// cookies file must be a file that is there.
std::expected<void, std::string> check_options(const DownloadOptions& options, Language language);

// yt-dlp's options for them, given the chosen format's name and whether FFmpeg is beside
// korvane: without it nothing is embedded or converted, so that a download that works without
// FFmpeg still does.
std::vector<std::string> option_arguments(const DownloadOptions& options, std::string_view format,
                                          bool with_ffmpeg);

// Keep both: when the file yt-dlp names (or the same name with the extension of format, which a
// conversion gives it) is in its folder, the first "name (n)" from 2 up for which neither is,
// with the named file's extension; nullopt when neither is there.
std::optional<std::filesystem::path> numbered_name_if_taken(const std::filesystem::path& named,
                                                            std::string_view format);
// The output template that names the download as file does (its name alone, for yt-dlp runs
// in the file's folder; its extension left to yt-dlp).
std::string output_template_for(const std::filesystem::path& file);

}  // namespace korvane
