// The persisted settings and their file, config.json beside the executable.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

struct AppConfig {
    std::optional<std::string> output_directory;
    std::optional<std::string> video_format;
    std::optional<std::string> video_quality;
    std::optional<std::string> last_url;
    // The window's last normal place in points: where it opens next (ui/window.cpp).
    std::optional<std::array<float, 2>> window_position;
    std::optional<std::array<float, 2>> window_size;
    std::optional<Language> language;
    std::optional<int> downloads_at_once;  // 1..kMaxDownloadsAtOnce
    // The download options (download/download_options.h reads them): written only when set.
    std::optional<std::string> subtitles;
    std::optional<std::string> subtitle_languages;
    std::optional<bool> auto_subtitles;
    std::optional<bool> embed_metadata;
    std::optional<bool> embed_chapters;
    std::optional<std::string> embed_thumbnail;
    std::optional<std::string> cookies;
    std::optional<std::string> cookies_file;
    std::optional<std::string> limit_rate;
    std::optional<std::string> proxy;
    std::optional<std::string> existing_file;

    bool operator==(const AppConfig&) const = default;
};

// How many downloads of the queue may run at once: a choice of 1 up to this.
inline constexpr int kMaxDownloadsAtOnce = 4;
inline constexpr int kDefaultDownloadsAtOnce = 2;

// A config.json longer than this is rejected unread.
inline constexpr std::uintmax_t kMaxConfigFileSize = 1 << 20;

// The longest texts config.json keeps: the last URL (a paste of many links), and each other
// setting. Within them the file stays under kMaxConfigFileSize even with every byte escaped.
inline constexpr std::size_t kMaxLastUrlBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxSettingTextBytes = std::size_t{8} << 10;

// The URL field's text as config.json keeps it: whole links (split at white space) within
// kMaxLastUrlBytes.
std::string capped_last_url(std::string_view url);
// Each text of next over its cap becomes the one of before (absent if that is over it too);
// what was refused, in words, for the log.
std::optional<std::string> keep_texts_within_caps(AppConfig& next, const AppConfig& before);

// The bytes of file; nullopt when it cannot be read or is longer than limit, which is found
// without reading the rest.
std::optional<std::string> read_file_capped(const std::filesystem::path& file,
                                            std::uintmax_t limit);

// Reads the text of config.json; nullopt when the file must be rejected whole: anything but one
// JSON object, a member named twice, a setting of the wrong type, a language other than
// "english" or "japanese", a number of downloads at once that is not a whole number from 1 to
// kMaxDownloadsAtOnce, a window pair that is not two numbers a float holds. A null setting is
// absent; members of other names are skipped, whatever they hold.
std::optional<AppConfig> parse_config(std::string_view text);

// The settings of a JSON object in config.json's form, read as parse_config reads its text (a
// queue item's settings in queue.json).
std::optional<AppConfig> config_of_json(const nlohmann::json& document);

// The exact written form: two-space indent, every member present (of the download options, only
// those set), no final line feed. Always
// readable back: a window pair holding a value that is not finite is written as absent.
std::string serialize_config(const AppConfig& config);

// A config.json that was there but could not be used.
struct RejectedConfig {
    std::filesystem::path bad_file;  // config.json.bad, where it is kept
    // Why it could not be moved there; then it stays in place and save_config leaves it alone.
    std::optional<std::string> keep_error;
};

// The settings read, and what became of a file that had to be rejected.
struct LoadedConfig : AppConfig {
    std::optional<RejectedConfig> rejected;
};

// Never fails: no file gives the all-absent record, and so does a file that cannot be used (over
// kMaxConfigFileSize, unreadable, not UTF-8, or rejected by parse_config), which is first moved
// to config.json.bad, replacing an older one, so that no save can lose it. A UTF-8 byte order
// mark, as Notepad writes, is read past. Anything other than a file at the path is left alone.
LoadedConfig load_config(const std::filesystem::path& file);

// What the log says about a rejected file, in language.
std::string rejected_config_text(Language language, const RejectedConfig& rejected);

// Replaces the file atomically; on failure the previous file stays whole. A text that is not
// valid UTF-8 or is over its cap is refused, since the file could not be read back. A file in place
// that load_config would reject is never replaced: it is what load_config could not set aside, or
// what someone wrote while the program ran.
std::expected<void, std::string> save_config(const AppConfig& config,
                                             const std::filesystem::path& file);

}  // namespace korvane
