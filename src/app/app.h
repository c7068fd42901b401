// The one state object of the window: inputs, status, progress, log, the running job's
// channel ends and the settings as last saved.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/install_event.h"
#include "app/log_lines.h"
#include "common/download_event.h"
#include "download/playlist_tally.h"
#include "localization/catalogue.h"
#include "settings/config.h"
#include "tools/tool_context.h"

namespace korvane {

struct Point {
    float x = 0, y = 0;
};

// Bytes of a text field, begin inclusive, end exclusive.
struct TextRange {
    std::size_t begin = 0, end = 0;
};

struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool contains(Point p) const {  // inclusive on all four edges
        return min_x <= p.x && p.x <= max_x && min_y <= p.y && p.y <= max_y;
    }
};

// How long closing the window waits for a running job to end.
inline constexpr std::chrono::milliseconds kShutDownWait{2000};

// What the App reaches outside itself. The program uses the defaults; tests replace them.
struct AppServices {
    ToolContext tools;           // tool folder (also holds config.json) and release sources
    std::function<void()> wake;  // called on a worker thread when a job has news for the UI
    // Reads the clipboard's text; nullopt when there is none or it cannot be read.
    std::function<std::optional<std::string>()> read_clipboard;
    // Asks the user for a folder; nullopt when cancelled or failed.
    std::function<std::optional<std::string>(std::string_view title)> pick_folder;
};

// The values that a save takes from the window, as one comparable record.
struct SettingsInputs {
    std::string url;
    std::string output_directory;
    std::string video_format;
    std::string video_quality;
    Language language = Language::English;

    bool operator==(const SettingsInputs&) const = default;
};

struct App {
    explicit App(AppServices services = {});  // loads the settings; starts nothing

    // Channel ends of a running job.
    std::optional<DownloadEventReceiver> download_events;
    std::optional<CancelSender> cancel_sender;
    // Channel ends of a running tool install.
    std::optional<InstallEventReceiver> install_events;
    std::optional<CancelSender> install_cancel_sender;

    std::string url;
    std::string output_directory;
    std::string video_format;
    std::string video_quality;
    std::string status;
    std::string log;

    // The four texts as of the last successful save.
    std::string saved_url;
    std::string saved_output_directory;
    std::string saved_video_format;
    std::string saved_video_quality;
    AppConfig config;  // as last loaded or saved

    // A failing save is logged once and tried again only when a setting changes again.
    std::optional<std::string> save_error;      // the failure last logged; none after a success
    std::optional<SettingsInputs> failed_save;  // the settings whose save failed

    enum class MenuTarget { Url, OutputFolder, Log };
    std::optional<MenuTarget> context_menu_target;    // what the open menu acts on
    std::optional<TextRange> context_menu_selection;  // the field's selection when it opened
    std::optional<Point> context_menu_pos;            // present exactly while the menu is open
    std::optional<Rect> context_menu_rect;            // where the menu was last shown

    // Of the running download: yt-dlp's reason from its last "ERROR: " line, and whether it
    // runs without FFmpeg (so that a format nothing can serve means FFmpeg is missing).
    std::string download_error;
    bool download_without_ffmpeg = false;
    PlaylistTally playlist;  // of a link to a list: the item on the bar, the items that failed

    float progress = 0.0f;
    std::string progress_speed;  // of the last progress line; empty when unknown
    std::string progress_eta;
    Language language = Language::English;
    bool log_changed = false;
    bool is_downloading = false;
    bool is_installing = false;  // the installer's thread runs; its Finished not yet handled
    std::string progress_text;   // the bar's text while a tool downloads; empty: the percentage

    AppServices services;

    LogViewState log_view;  // line starts of log, selection and scrolling of the log view
    float ui_scale = 1.0f;  // pixels per point: the window's content scale

    bool context_menu_open() const { return context_menu_pos.has_value(); }

    // One line feed between entries, none before the first.
    void append_log(std::string_view text);

    // Frame steps that need no window.
    void drain_download_events();  // every waiting event, in order; stops after Finished
    void drain_install_events();   // the same for the installer's events
    // The status of a failed download: yt-dlp's reason when it gave one, else the outcome;
    // of a list, how many of its items failed.
    void finish_failed_download(std::string_view outcome);
    // "item 3 of 20" while an item of a list downloads; empty otherwise.
    std::string playlist_item_text() const;
    bool settings_changed() const;
    SettingsInputs settings_inputs() const;
    void save_settings();
    void save_settings_if_changed();  // also skips the settings whose save just failed
    // Logs a save's failure unless it is the one logged last, and a success after a failure.
    void report_save(const std::optional<std::string>& error);

    // Actions of the buttons.
    void start_download();
    void cancel_download();
    void install_tools();  // starts the installer's thread and returns at once
    void cancel_install();
    // When the window has closed: cancels a running download and a running install and waits
    // at most limit for them to end, so that nothing the user can no longer see or stop goes
    // on running.
    void shut_down(std::chrono::milliseconds limit = kShutDownWait);

    // Drawing (korvane_ui).
    void update();  // one frame: drain, draw, menu, save
    void draw_main_window();
    void draw_context_menu();
    void draw_log_view(float height);

    std::optional<std::filesystem::path> config_path() const;
};

}  // namespace korvane
