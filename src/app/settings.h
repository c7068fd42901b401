// The settings of the moment as one comparable record: what the window edits, what each queue
// item was added with, and what config.json keeps.
#pragma once

#include <string>

#include "localization/catalogue.h"
#include "settings/config.h"

namespace korvane {

// How the tools keep themselves current (config.json: check_tool_updates,
// update_tools_by_itself, yt_dlp_channel).
struct ToolSettings {
    bool check_updates = true;      // the small checksum files looked at once a day
    bool update_by_itself = false;  // what the check finds installed without a press
    YtDlpChannel yt_dlp_channel = YtDlpChannel::Stable;
    bool operator==(const ToolSettings&) const = default;
};

// What the window edits and config.json keeps, as one comparable record.
struct Settings {
    std::string url;
    std::string output_directory;
    std::string video_format;
    std::string video_quality;
    Language language = Language::English;
    int downloads_at_once = kDefaultDownloadsAtOnce;  // of the queue, 1..kMaxDownloadsAtOnce
    DownloadOptions options{};                        // the "Options" section
    DesktopOptions desktop{};                         // clipboard, notifications, staying awake
    ToolSettings tools{};
    ThemeChoice theme = ThemeChoice::System;

    bool operator==(const Settings&) const = default;
};

// The settings as config.json's members, and back: how a queue item's settings are kept in
// queue.json. A new setting is a line in each.
AppConfig config_of_settings(const Settings& settings);
Settings settings_of_config(const AppConfig& config);

}  // namespace korvane
