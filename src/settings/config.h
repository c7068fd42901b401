// The persisted settings and their file, config.json beside the executable.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/failure.h"
#include "localization/catalogue.h"

namespace korvane {

// The options of a download beyond format and quality: subtitles, what is embedded, cookies,
// limits and what happens when the file is there already.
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
    bool short_names = false;     // the title in file names capped ("Use shorter names")
    bool wait_for_video = false;  // a live event or premiere waited for ("Wait for it")
    // SponsorBlock: categories ("sponsor,intro") cut out or marked as chapters, and its server.
    std::string sponsorblock_remove{};
    std::string sponsorblock_mark{};
    std::string sponsorblock_api{};  // empty: yt-dlp's own
    // yt-dlp's download archive in the output folder: a video it records is not fetched again.
    bool skip_recorded = false;

    bool operator==(const DownloadOptions&) const = default;
};

// What korvane does with the desktop while it runs, beside the downloads themselves.
struct DesktopOptions {
    bool clipboard_links = false;     // a link copied anywhere goes into the URL field
    bool clipboard_download = false;  // and is downloaded at once
    bool notify_when_done = true;     // a system notification when the queue ends unseen
    bool keep_awake = true;           // the computer does not sleep while downloads run

    bool operator==(const DesktopOptions&) const = default;
};

// Each desktop option's member of config.json, written only when it differs from its default,
// and the catalogue key of its checkbox.
struct DesktopMember {
    std::string_view name;
    bool DesktopOptions::*flag;
};
inline constexpr DesktopMember kDesktopMembers[] = {
    {"clipboard_links", &DesktopOptions::clipboard_links},
    {"clipboard_download", &DesktopOptions::clipboard_download},
    {"notify_when_done", &DesktopOptions::notify_when_done},
    {"keep_awake", &DesktopOptions::keep_awake},
};

// The words config.json keeps for each choice, in the enum's order.
inline constexpr std::array<std::string_view, 3> kSubtitleNames{"none", "languages", "all"};
inline constexpr std::array<std::string_view, 3> kThumbnailNames{"audio", "always", "never"};
inline constexpr std::array<std::string_view, 9> kCookieNames{
    "none", "firefox", "chrome", "chromium", "edge", "brave", "opera", "vivaldi", "file"};
inline constexpr std::array<std::string_view, 3> kExistingFileNames{"skip", "overwrite",
                                                                    "keep_both"};

// What a boolean option's yt-dlp flag waits for (download/download_options.cpp places each group
// where yt-dlp's arguments for it go).
enum class FlagNeeds : std::uint8_t {
    Nothing,
    Subtitles,       // only with subtitles chosen; its checkbox too
    Ffmpeg,          // only with FFmpeg beside korvane
    FfmpegChapters,  // with FFmpeg, into a container that holds chapters
};

enum class OptionKind : std::uint8_t { Flag, Text, Choice };

// One member of config.json that a download option is kept in. A flag's value is written only
// when it differs from DownloadOptions' default, a text's when it is not empty, a choice's when
// it is not the default; a word of a later version reads as the default.
struct OptionMember {
    std::string_view name;  // in config.json; also the id of a flag's checkbox
    OptionKind kind;
    bool DownloadOptions::*flag = nullptr;
    std::string DownloadOptions::*text = nullptr;
    // A choice: its words in the enum's order, and the enum read and set as an index of them.
    std::span<const std::string_view> words = {};
    std::size_t (*choice_of)(const DownloadOptions&) = nullptr;
    void (*set_choice)(DownloadOptions&, std::size_t) = nullptr;
    // A flag: yt-dlp's flag while it is set (none: other arguments read it), when, and the
    // catalogue key of its checkbox in the Options view.
    std::string_view argument = {};
    FlagNeeds needs = FlagNeeds::Nothing;
    std::string_view label = {};
};

constexpr OptionMember flag_member(std::string_view name, bool DownloadOptions::*flag,
                                   std::string_view argument, FlagNeeds needs,
                                   std::string_view label) {
    return {.name = name,
            .kind = OptionKind::Flag,
            .flag = flag,
            .argument = argument,
            .needs = needs,
            .label = label};
}

constexpr OptionMember text_member(std::string_view name, std::string DownloadOptions::*text) {
    return {.name = name, .kind = OptionKind::Text, .text = text};
}

template <auto Member, std::size_t N>
constexpr OptionMember choice_member(std::string_view name,
                                     const std::array<std::string_view, N>& words) {
    using Choice = std::remove_cvref_t<decltype(std::declval<DownloadOptions>().*Member)>;
    return {
        .name = name,
        .kind = OptionKind::Choice,
        .words = words,
        .choice_of = [](const DownloadOptions& o) { return static_cast<std::size_t>(o.*Member); },
        .set_choice = [](DownloadOptions& o,
                         std::size_t i) { o.*Member = static_cast<Choice>(i); }};
}

// Every download option's member of config.json in its written order: the one table that the
// reader, the writer, the Options view's checkboxes and yt-dlp's flags share. A new boolean
// option is a field of DownloadOptions, a line here and the text of its checkbox.
inline constexpr OptionMember kOptionMembers[] = {
    choice_member<&DownloadOptions::subtitles>("subtitles", kSubtitleNames),
    text_member("subtitle_languages", &DownloadOptions::subtitle_languages),
    flag_member("auto_subtitles", &DownloadOptions::auto_subtitles, "--write-auto-subs",
                FlagNeeds::Subtitles, "auto_subtitles"),
    flag_member("embed_metadata", &DownloadOptions::embed_metadata, "--embed-metadata",
                FlagNeeds::Ffmpeg, "embed_metadata"),
    flag_member("embed_chapters", &DownloadOptions::embed_chapters, "--embed-chapters",
                FlagNeeds::FfmpegChapters, "embed_chapters"),
    choice_member<&DownloadOptions::thumbnail>("embed_thumbnail", kThumbnailNames),
    choice_member<&DownloadOptions::cookies>("cookies", kCookieNames),
    text_member("cookies_file", &DownloadOptions::cookies_file),
    text_member("limit_rate", &DownloadOptions::limit_rate),
    text_member("proxy", &DownloadOptions::proxy),
    choice_member<&DownloadOptions::existing_file>("existing_file", kExistingFileNames),
    // Its checkbox is the Options' last, below the name's other choice; no yt-dlp flag (the
    // output template reads it).
    flag_member("short_names", &DownloadOptions::short_names, "", FlagNeeds::Nothing, ""),
    // Set on one item by its button alone: no checkbox.
    flag_member("wait_for_video", &DownloadOptions::wait_for_video, "", FlagNeeds::Nothing, ""),
    text_member("sponsorblock_remove", &DownloadOptions::sponsorblock_remove),
    text_member("sponsorblock_mark", &DownloadOptions::sponsorblock_mark),
    text_member("sponsorblock_api", &DownloadOptions::sponsorblock_api),
    // Its checkbox goes with "When the file exists" (an empty label: drawn there by the view).
    flag_member("skip_recorded", &DownloadOptions::skip_recorded, "", FlagNeeds::Nothing, ""),
};

// Where yt-dlp comes from: its stable releases, or its nightly builds.
enum class YtDlpChannel : std::uint8_t { Stable, Nightly };
inline constexpr std::array<std::string_view, 2> kChannelNames{"stable", "nightly"};
// Light or dark colours: as the system prefers, or chosen.
enum class ThemeChoice : std::uint8_t { System, Light, Dark };
inline constexpr std::array<std::string_view, 3> kThemeNames{"system", "light", "dark"};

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
    std::optional<ThemeChoice> theme;      // absent: as the system prefers; a later word too
    // Read and written through kOptionMembers; at its default a member is absent from the file.
    DownloadOptions options;
    DesktopOptions desktop;  // read and written through kDesktopMembers, as the options are
    // The tools: whether korvane looks once a day for new releases (absent: yes), installs them
    // without a press (absent: no), yt-dlp's channel (a word of kChannelNames; another reads as
    // stable), and when it last looked (seconds since 1970, as text).
    std::optional<bool> check_tool_updates;
    std::optional<bool> update_tools_by_itself;
    std::optional<std::string> yt_dlp_channel;
    std::optional<std::string> last_tool_check;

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
// the first that was refused, for the log.
std::optional<Failure> keep_texts_within_caps(AppConfig& next, const AppConfig& before);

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
std::expected<void, Failure> save_config(const AppConfig& config,
                                         const std::filesystem::path& file);

}  // namespace korvane
