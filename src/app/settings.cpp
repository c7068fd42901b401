/*
 * Translates between the Settings record and AppConfig, whose members are largely optional. Going
 * out, a value equal to what an absent member reads back as may be left unset; coming back, each
 * absent optional member gets a default, so a caller gets a Settings without gaps.
 */
#include "app/settings.h"

namespace korvane {

AppConfig config_of_settings(const Settings& s) {
    AppConfig config;
    config.output_directory = s.output_directory;
    config.video_format = s.video_format;
    config.video_quality = s.video_quality;
    // An empty link stays unset, and settings_of_config turns an unset one back into "".
    if (!s.url.empty()) config.last_url = s.url;
    config.language = s.language;
    config.downloads_at_once = s.downloads_at_once;
    config.options = s.options;
    config.desktop = s.desktop;
    if (s.theme != ThemeChoice::System) config.theme = s.theme;
    return config;
}

Settings settings_of_config(const AppConfig& c) {
    // The channel is matched exactly: "nightly" gives Nightly, while an absent or differently
    // spelled one gives Stable.
    return {
        .url = c.last_url.value_or(""),
        .output_directory = c.output_directory.value_or(""),
        .video_format = c.video_format.value_or("mp4"),
        .video_quality = c.video_quality.value_or("best"),
        .language = c.language.value_or(Language::English),
        .downloads_at_once = c.downloads_at_once.value_or(kDefaultDownloadsAtOnce),
        .options = c.options,
        .desktop = c.desktop,
        .tools = {.check_updates = c.check_tool_updates.value_or(true),
                  .update_by_itself = c.update_tools_by_itself.value_or(false),
                  .yt_dlp_channel =
                      c.yt_dlp_channel == "nightly" ? YtDlpChannel::Nightly : YtDlpChannel::Stable},
        .theme = c.theme.value_or(ThemeChoice::System),
    };
}

}  // namespace korvane
