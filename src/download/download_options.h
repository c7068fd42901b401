// The options of a download beyond format and quality: subtitles, what is embedded, cookies,
// limits and what happens when the file is there already; how config.json keeps them and what
// yt-dlp is told for them.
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

enum class SubtitleChoice : std::uint8_t { None, Languages, All };
// The thumbnail as cover, where the container holds one (mp4, mkv, mp3, m4a).
enum class ThumbnailChoice : std::uint8_t { AudioOnly, Always, Never };
enum class CookieSource : std::uint8_t {
    None,
    Firefox,
    Chrome,
    Chromium,
    Edge,
    Brave,
    Opera,
    Vivaldi,
    File
};
// When a file of the same name is in the folder.
enum class ExistingFile : std::uint8_t { Skip, Overwrite, KeepBoth };

// Each member's default is what korvane did before the options existed, but for the details
// embedded: metadata and chapters, and a cover for the sound alone.
struct DownloadOptions {
    SubtitleChoice subtitles = SubtitleChoice::None;
    std::string subtitle_languages;  // of Languages: "en,ja"
    bool auto_subtitles = false;     // also those a site makes by speech recognition
    bool embed_metadata = true;      // title, artist/uploader, date, description
    bool embed_chapters = true;
    ThumbnailChoice thumbnail = ThumbnailChoice::AudioOnly;
    CookieSource cookies = CookieSource::None;
    std::string cookies_file;  // a cookies.txt of File; only its path is kept
    std::string limit_rate;    // "500K", "1.5M"; empty: none
    std::string proxy;         // "socks5://127.0.0.1:1080"; empty: none
    ExistingFile existing_file = ExistingFile::Skip;

    bool operator==(const DownloadOptions&) const = default;
};

// The words config.json keeps for each choice, in the enum's order.
inline constexpr std::array<std::string_view, 3> kSubtitleNames{"none", "languages", "all"};
inline constexpr std::array<std::string_view, 3> kThumbnailNames{"audio", "always", "never"};
inline constexpr std::array<std::string_view, 9> kCookieNames{
    "none", "firefox", "chrome", "chromium", "edge", "brave", "opera", "vivaldi", "file"};
inline constexpr std::array<std::string_view, 3> kExistingFileNames{"skip", "overwrite",
                                                                    "keep_both"};

// The options config holds; an absent member or a word it does not know reads as the default.
DownloadOptions options_from_config(const AppConfig& config);
// Sets config's option members, leaving absent those at their default, so that a user who never
// changes one finds config.json as it was. A text that is not UTF-8 keeps config's value.
void options_to_config(const DownloadOptions& options, AppConfig& config);

// "500K", "2M", "1.5M", "800": bytes a second, digits with an optional fraction and an optional
// K, M or G (either case); at least one byte a second once yt-dlp rounds it ("0.4" is zero).
bool is_valid_rate_limit(std::string_view text);
// scheme://[user[:password]@]host[:port][/], the scheme one of http, https, socks4, socks4a,
// socks5, socks5h; the host a name, an IPv4 address or a bracketed IPv6 one; the port 1-65535.
bool is_valid_proxy(std::string_view text);
// "en, ja" -> "en,ja"; each name letters, digits and "-_.*" (yt-dlp reads a name as a pattern),
// starting with a letter or digit; empty when the text names none or a name breaks that.
std::string subtitle_language_list(std::string_view text);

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
