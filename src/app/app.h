// The one state object of the program: inputs, status, progress, log, the running job and the
// settings as last saved. The window (ui/) draws it and calls its actions.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/history_store.h"
#include "app/link_probe.h"
#include "app/log_budget.h"
#include "app/log_lines.h"
#include "app/program_folder.h"
#include "app/queue.h"
#include "app/queue_store.h"
#include "common/job.h"
#include "download/download_options.h"
#include "localization/catalogue.h"
#include "settings/config.h"
#include "tools/tool_context.h"

namespace korvane {

// How long closing the window waits for a running job to end.
inline constexpr std::chrono::milliseconds kShutDownWait{2000};
// The most events one frame takes from a job, so that a job that floods the log cannot stall
// the window; the rest wait for the next frame.
inline constexpr std::size_t kEventsPerDrain = 20'000;

// What the App reaches outside itself. The program uses the defaults; tests replace them.
struct AppServices {
    ToolContext tools;           // tool folder (also holds config.json) and release sources
    std::function<void()> wake;  // called on a worker thread when a job has news for the UI
    // Reads the clipboard's text; nullopt when there is none or it cannot be read.
    std::function<std::optional<std::string>()> read_clipboard;
    // Asks the user for a folder; nullopt when cancelled or failed, or when the answer comes
    // later (the window's picker runs beside it and sets the folder when it closes).
    std::function<std::optional<std::string>(std::string_view title)> pick_folder;
    // Asks the user for a cookies.txt file, answering as pick_folder does.
    std::function<std::optional<std::string>(std::string_view title)> pick_cookies_file;
    // Shows a downloaded file in the system's file manager, selected where it can be.
    std::function<void(const std::filesystem::path& file)> show_in_folder;
    std::function<void(const std::filesystem::path& file)> open_file;  // with the system's program
    // Starts the download job of a queue item; empty: its real download on a thread of its own.
    std::function<std::expected<JobHandle, std::string>(const QueueItem& item)> start_download;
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

    bool operator==(const Settings&) const = default;
};

// The settings as config.json's members, and back: how a queue item's settings are kept in
// queue.json. A new setting is a line in each.
AppConfig config_of_settings(const Settings& settings);
Settings settings_of_config(const AppConfig& config);

// A text for the log view and what is known of it.
struct LogRef {
    const std::string& text;
    const LogTally& tally;
    const std::vector<LineKind>& kinds;  // how each line is shown
    ItemId source = 0;                   // the queue item it belongs to; 0 for the App's own log
};

struct App {
    explicit App(AppServices services = {});  // loads the settings; starts nothing

    std::optional<JobHandle> job;  // the tool install; never while downloads run

    // The download queue, in the order added, and the jobs of its running items.
    std::vector<QueueItem> queue;
    std::map<ItemId, JobHandle> downloads;
    ItemId next_item_id = 1;
    std::uint64_t starts = 0;             // items started so far: which running one is the newest
    std::optional<ItemId> selected_item;  // the row the user picked: its log is shown
    std::optional<ItemId> focus_item;     // the item last started, when none runs or is picked
    bool status_is_message = false;       // status says something newer than any item's state
    bool shutting_down = false;           // the queue file keeps what ran as waiting
    std::optional<std::string> queue_save_error;  // the failure last logged
    bool queue_file_kept = false;  // a queue.json that could not be read or set aside: never
                                   // written over
    QueueStore queue_store;        // queue.json, written off the window's thread
    EndedLogs ended_logs;          // ended items' logs, within the bound of all logs together
    KeptHistory history;           // every finished download, in history.json

    Settings settings;  // as the window shows them
    Settings saved;     // as of the last successful save; empty before the first
    std::string status;
    // The catalogue key status was rendered from, so that a language switch renders it anew;
    // empty when status is a text of its own (a tool's error, a check's reason).
    std::string status_key;
    std::string log;                  // its newest lines, within LogBounds
    LogTally log_tally;               // lines of log, and how many earlier ones were dropped
    std::vector<LineKind> log_kinds;  // how each line of log is shown

    AppConfig config;  // as last loaded or saved
    // The program folder, when a file cannot be made in it: nothing korvane keeps can be kept,
    // which the window says for as long as it runs.
    std::optional<UnwritableFolder> unwritable_folder;

    // A failing save is logged once and tried again only when a setting changes again.
    std::optional<std::string> save_error;  // the failure last logged; none after a success
    std::optional<Settings> failed_save;    // the settings whose save failed

    float progress = 0.0f;
    std::string progress_speed;  // of the last progress line; empty when unknown
    std::string progress_eta;
    std::string progress_text;  // the bar's text while a tool downloads; empty: the percentage

    AppServices services;
    LinkProbe link_probe;  // what the link in the URL field holds, asked before any download

    bool is_downloading() const { return !downloads.empty(); }
    bool is_installing() const { return job && job->kind == JobKind::Install; }
    // Items running or waiting: what closing the window would leave for next time.
    std::size_t unfinished_count() const;

    // One line feed between entries, none before the first; the oldest lines go past the
    // bounds.
    void append_log(std::string_view text, LineKind kind = LineKind::Plain);
    // A note about what the window shows, into the log the window shows.
    void append_to_shown_log(std::string_view text);

    // A frame step that needs no window: the running jobs' waiting events, each job's in order,
    // at most limit of them shared out among the jobs; stops after Finished. Whether events are
    // still waiting.
    bool drain_job_events(std::size_t limit = kEventsPerDrain);
    void apply(JobEvent& event);  // an event of the install job
    // The item whose state the status line, the bar and the log show: the one picked, else the
    // newest running one, else the one last started; none while tools install.
    const QueueItem* shown_item() const;
    QueueItem* find_item(ItemId id);
    // The status line, rendered from the state of now in the window's language.
    std::string status_line() const;
    void set_status(std::string_view key);   // a message of the catalogue
    void set_status_text(std::string text);  // a text of its own
    float shown_progress() const;
    LogRef shown_log() const;
    // FFmpeg works on the file and yt-dlp tells no progress: the bar moves without a figure.
    bool progress_is_indeterminate() const;
    void finish_install(const Cancellable<>& result);
    // "item 3 of 20" while an item of a list downloads; empty otherwise.
    std::string playlist_item_text() const;
    bool settings_changed() const { return settings != saved; }
    void save_settings();
    void save_settings_if_changed();  // also skips the settings whose save just failed
    // Logs a save's failure unless it is the one logged last, and a success after a failure.
    void report_save(const std::optional<std::string>& error);

    // Actions of the buttons.
    void start_download();   // the URL field's links join the queue
    void cancel_download();  // every running and waiting item
    void cancel_item(ItemId id);
    void retry_item(ItemId id);   // a failed or cancelled one waits again
    void remove_item(ItemId id);  // one that is not running
    void clear_finished();
    void download_again(HistoryId id);  // a history entry's link queued with its settings
    void remove_from_history(HistoryId id);
    void clear_history();
    // Links handed over from a command line join the queue with the settings of now.
    void queue_links(std::vector<std::string> links);
    // Adds a waiting item of url with the settings of now; the queue file is written.
    QueueItem& add_to_queue(std::string url);
    // Runs waiting items while fewer than the settings allow run and no install runs.
    void start_waiting_items();
    // The item runs as the given job (started by start_waiting_items, or by a test).
    void run_item(QueueItem& item, JobHandle handle);
    void save_queue_file();
    std::optional<std::filesystem::path> queue_path() const;
    void install_tools();  // starts the installer's thread and returns at once
    void cancel_install();
    // When the window has closed: cancels a running download and a running install and waits
    // at most limit for them to end, so that nothing the user can no longer see or stop goes
    // on running.
    void shut_down(std::chrono::milliseconds limit = kShutDownWait);

    std::optional<std::filesystem::path> config_path() const;
    // Looks again whether the program folder can be written, and keeps the answer.
    void check_program_folder();
};

}  // namespace korvane
