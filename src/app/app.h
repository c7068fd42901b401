// The one state object of the program: inputs, status, progress, log, the running job and the
// settings as last saved. The window (ui/) draws it and calls its actions.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/activity.h"
#include "app/card_choice.h"
#include "app/history_store.h"
#include "app/link_probe.h"
#include "app/log_budget.h"
#include "app/log_lines.h"
#include "app/program_folder.h"
#include "app/queue.h"
#include "app/queue_store.h"
#include "app/settings.h"
#include "common/failure.h"
#include "common/job.h"
#include "download/download_options.h"
#include "localization/catalogue.h"
#include "settings/config.h"
#include "tools/installer.h"
#include "tools/tool.h"
#include "tools/tool_context.h"
#include "tools/tool_versions.h"
#include "tools/update_check.h"
#include "yt_dlp/diagnosis.h"

namespace korvane {

// How long closing the window waits for a running job to end.
inline constexpr std::chrono::milliseconds kShutDownWait{2000};
// The most events one frame takes from a job, so that a job that floods the log cannot stall
// the window; the rest wait for the next frame.
inline constexpr std::size_t kEventsPerDrain = 20'000;

// What the window gives the App once it is open: the services that need a window.
struct WindowServices {
    // Reads the clipboard's text; nullopt when there is none or it cannot be read.
    std::function<std::optional<std::string>()> read_clipboard;
    // Asks the user for a folder; nullopt when cancelled or failed, or when the answer comes
    // later (the window's picker runs beside it and sets the folder when it closes).
    std::function<std::optional<std::string>(std::string_view title)> pick_folder;
    // Asks the user for a cookies.txt file, answering as pick_folder does.
    std::function<std::optional<std::string>(std::string_view title)> pick_cookies_file;
    // Shows a downloaded file in the system's file manager, selected where it can be; a file
    // that is gone opens its folder and answers FileGone.
    std::function<std::expected<void, Failure>(const std::filesystem::path& file)> show_in_folder;
    // Opens a file with the system's program for it.
    std::function<std::expected<void, Failure>(const std::filesystem::path& file)> open_file;
};

// What a job is started for: its kind and what it works on (the link of a download or a probe,
// the picture's URL of a thumbnail; empty for the install).
struct JobOrder {
    JobKind kind;
    std::string subject;
};

using JobStarter =
    std::function<std::expected<JobHandle, std::string>(const JobOrder& order, JobBody body)>;

// What the App reaches outside itself. The program uses the defaults; tests replace them.
struct AppServices : WindowServices {
    ToolContext tools;           // tool folder (also holds config.json) and release sources
    std::function<void()> wake;  // called on a worker thread when a job has news for the UI
    // Starts every job the App runs (downloads, the install, probes, thumbnails); empty: the
    // body on a thread of its own. Tests answer with channels whose events they send.
    JobStarter start_job;
    std::chrono::milliseconds thumbnail_deadline = kThumbnailDeadline;  // the whole fetch's
    // The system's language, for a first start with none stored; empty: the platform's.
    std::function<Language()> system_language;
};

// Starts a job through services' starter, or on a thread of its own without one.
std::expected<JobHandle, std::string> start_job_of(const AppServices& services, JobOrder order,
                                                   JobBody body);

// How often the tools are looked at for updates.
inline constexpr std::chrono::hours kToolCheckInterval{24};

// What the window shows of the tools: what is installed, and what the last check found.
struct ToolsOverview {
    std::vector<InstalledTool> installed;  // the four tools; empty until asked
    std::vector<ToolCheck> checks;         // yt-dlp, Deno, FFmpeg; empty before a check
    std::string check_failure;             // why the last check could not be made
    bool asking = false;                   // the versions or a check are being found
    // Whether the last check found tool's release newer than the installed one.
    bool update_available(Tool tool) const;
    const InstalledTool* find(Tool tool) const;
};

// The program's model: the window reads it through const queries and changes it only through
// its actions; it knows no ImGui type and draws nothing.
class App {
  public:
    explicit App(AppServices services = {});  // loads the settings; starts nothing

    // Queries.
    const Settings& settings() const { return settings_; }     // as the window shows them
    const Settings& saved_settings() const { return saved_; }  // as of the last save
    const AppConfig& config() const { return config_; }        // as last loaded or saved
    const AppServices& services() const { return services_; }
    const LinkProbe& link_probe() const { return link_probe_; }
    // What the card of the probed link has chosen; the item of that link alone carries it.
    const CardChoice& card_choice() const { return card_choice_; }
    // The download queue, in the order added.
    const std::vector<QueueItem>& queue() const { return queue_; }
    const QueueItem* find_item(ItemId id) const;
    std::optional<ItemId> selected_item() const { return selected_item_; }
    std::size_t running_count() const { return download_jobs_.size(); }
    const QueueStore& queue_store() const { return queue_store_; }
    const KeptHistory& history() const { return history_; }  // every finished download
    // The program folder, when a file cannot be made in it: nothing korvane keeps can be kept,
    // which the window says for as long as it runs.
    const std::optional<UnwritableFolder>& unwritable_folder() const { return unwritable_folder_; }
    // The App's own status, not an item's, in the language of now.
    const std::string& status() const;
    // yt-dlp, Deno and FFmpeg (with ffprobe) that are not in the tool folder, as last looked:
    // at the start, after an install and after each download.
    const std::vector<Tool>& missing_tools() const { return missing_tools_; }
    bool tool_missing(Tool tool) const;
    // The install's bar and the App's own log (the install's lines, notes of its own).
    const Activity& install_activity() const { return install_; }
    const std::string& log() const { return install_.log.text; }

    bool is_downloading() const { return !download_jobs_.empty(); }
    bool is_installing() const { return install_job_.has_value(); }
    // Items running or waiting: what closing the window would leave for next time.
    std::size_t unfinished_count() const;
    // The item whose state the status line, the bar and the log show: the one picked, else the
    // newest running one, else the one last started; none while tools install.
    const QueueItem* shown_item() const;
    // The status line, rendered from the state of now in the window's language.
    std::string status_line() const;
    float shown_progress() const;
    const Log& shown_log() const;
    // The item whose log shown_log is; 0 for the App's own.
    ItemId shown_log_source() const;
    // FFmpeg works on the file and yt-dlp tells no progress: the bar moves without a figure.
    bool progress_is_indeterminate() const;
    // "item 3 of 20" while an item of a list downloads; empty otherwise.
    std::string playlist_item_text() const;
    bool settings_changed() const { return settings_ != saved_; }
    std::optional<std::filesystem::path> config_path() const;
    std::optional<std::filesystem::path> queue_path() const;

    // Actions.
    // The settings as the window edits them in place; a change is noticed by comparing with
    // the saved copy (save_settings_if_changed).
    Settings& edit_settings() { return settings_; }
    void save_settings();
    void save_settings_if_changed();  // also skips the settings whose save just failed
    // The window's place in points; saved when it differs from the one kept.
    void remember_window_place(std::optional<std::array<float, 2>> position,
                               std::optional<std::array<float, 2>> size);
    // The services that need the window, given once it is open.
    void use_window_services(WindowServices window);
    // The row the user picked (its log is shown), or none; the status line follows it.
    void select_item(std::optional<ItemId> id);
    // One line feed between entries, none before the first; the oldest lines go past the
    // bounds.
    void append_log(std::string_view text, LineKind kind = LineKind::Plain);
    // A note about what the window shows, into the log the window shows.
    void append_to_shown_log(std::string_view text);
    // A frame step that needs no window: the running jobs' waiting events, each job's in order,
    // at most limit of them shared out among the jobs; stops after Finished. Whether events are
    // still waiting.
    bool drain_job_events(std::size_t limit = kEventsPerDrain);
    void queue_links();  // the URL field's links join the queue, and start as room allows
    // The card's choice for the link probed now, made afresh when it was another's.
    CardChoice& edit_card_choice();
    void cancel_all();  // every running and waiting item
    void cancel_item(ItemId id);
    void retry_item(ItemId id);   // a failed or cancelled one waits again
    void remove_item(ItemId id);  // one that is not running
    void clear_finished();        // done and already-there items; the log in view stays
    void clear_failed();          // failed and cancelled items
    // An item found already in the folder runs again, keeping the file there beside the new.
    void download_keeping_both(ItemId id);
    void download_again(HistoryId id);  // a history entry's link queued with its settings
    void remove_from_history(HistoryId id);
    void clear_history();
    // Links handed over from a command line join the queue with the settings of now.
    void queue_handed_links(std::vector<std::string> links);
    // A downloaded file in the file manager; a file that is gone is said so, and its folder
    // opened. What could not be opened is said in the status line and the log.
    void show_in_folder(const std::filesystem::path& file);
    void open_file(const std::filesystem::path& file);  // with the system's program for it
    void install_tools();  // starts the installer's job and returns at once
    // The same for a chosen set ({Tool::Deno}: "Install Deno"; {} all three), each skipped
    // when it is current; yt-dlp from the channel of the settings.
    void install_tools(const InstallChoice& choice);
    void update_tool(Tool tool) { install_tools(InstallChoice{{tool}}); }
    // yt-dlp's nightly build in place of the stable one, which is kept as the previous one.
    void try_nightly_yt_dlp();
    // The kept previous copy back in place (as a job, like an install); the one it replaces
    // is kept in turn.
    void use_previous_tool(Tool tool);
    void cancel_install();
    // A frame step: from the second frame on, the tools' versions are asked once in the
    // background, and at most once per kToolCheckInterval (the time kept in config.json), while
    // nothing downloads or waits, their release checksums are looked at.
    void poll_tools(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    const ToolsOverview& tools_overview() const { return tools_; }
    // The tool folder and release sources with the settings' proxy and yt-dlp channel.
    ToolContext tool_context() const;
    // When the window has closed: cancels a running download and a running install and waits
    // at most limit for them to end, so that nothing the user can no longer see or stop goes
    // on running.
    void shut_down(std::chrono::milliseconds limit = kShutDownWait);
    // Looks again whether the program folder can be written, and keeps the answer.
    void check_program_folder();
    void check_tools();  // looks again which tools are missing
    // Installs only what missing_tools names, as install_tools does.
    void install_missing_tools();

    // A failure's buttons (app/failure_fixes.cpp).
    // What a failed item offers for its failure, the first the one its row shows.
    std::vector<FixAction> offered_fixes(const QueueItem& item) const;
    // Carries out one of them; OpenOptions: the window is to open Options for the user to act.
    enum class FixFollowUp { None, OpenOptions };
    FixFollowUp take_fix(ItemId id, FixAction action);
    // The update check's answer: the stable yt-dlp installed is the newest, so the nightly build
    // is offered where an update would be.
    void note_yt_dlp_current(bool current) { yt_dlp_current_ = current; }
    // A tool's version as asked of it, for the reports.
    void note_tool_version(Tool tool, std::string version);
    // "Copy report": korvane's version and system, the tools', yt-dlp's command line without
    // secrets, the item's state and reason, and the last lines of its log.
    std::string item_report(ItemId id) const;

    friend void poll_link_probe(App& app, std::chrono::steady_clock::time_point now);
    friend void hand_card_to_download(App& app, QueueItem* item,
                                      std::chrono::steady_clock::time_point now);
    friend void note_link_pasted(App& app);

  private:
    QueueItem* item_to_change(ItemId id);
    void apply_install_event(JobEvent& event);
    // An event of the item's job (item: null once removed); false once the job has ended.
    bool apply_item_event(ItemId id, QueueItem* item, JobEvent& event);
    void finish_install(const Cancellable<>& result);
    // Starts the job that asks the versions and, when check, looks for updates.
    void start_tools_job(bool check);
    void finish_tools_job();
    void set_status(std::string_view key);   // a message of the catalogue
    void set_status_text(std::string text);  // a text of its own, the same in every language
    // A status put into words where it is shown, so that a language switch renders it anew.
    void set_status_words(std::function<std::string(Language)> words);
    void set_status_failure(Failure failure);  // put into words in the language of the moment
    // Logs a save's failure unless it is the one logged last, and a success after a failure.
    void report_save(const std::optional<std::string>& error);
    // A waiting item of url made with settings, at the queue's end; queue.json is left to the
    // caller, so that adding many writes it once.
    QueueItem& add_item(std::string url, std::shared_ptr<const Settings> settings,
                        ItemChoice choice = {});
    // Runs waiting items while fewer than the settings allow run and no install runs.
    void start_waiting_items();
    void run_item(QueueItem& item, JobHandle handle);  // the item runs as the given job
    // A waiting item is cancelled at once, a running one asked to stop; queue.json is left to
    // the caller, so that cancelling many writes it once.
    void cancel_one(QueueItem& item);
    void save_queue_file();
    // An output folder never chosen: Downloads once it exists.
    void resolve_default_folder();

    AppServices services_;
    std::optional<JobHandle> install_job_;  // never while downloads run
    std::optional<JobHandle> tools_job_;    // versions and the update check; fetches no tool
    struct ToolsAnswer;                     // what the tools job found, read after its end
    std::shared_ptr<ToolsAnswer> tools_answer_;
    ToolsOverview tools_;
    int tool_frames_ = 0;             // frames polled so far, up to 2
    std::string previous_tool_back_;  // the tool the running job puts back; empty: an install

    std::vector<QueueItem> queue_;
    std::map<ItemId, JobHandle> download_jobs_;  // of the running items
    ItemId next_item_id_ = 1;
    std::uint64_t starts_ = 0;             // items started so far: which running one is newest
    std::optional<ItemId> selected_item_;  // the row the user picked: its log is shown
    std::optional<ItemId> focus_item_;     // the item last started, when none runs or is picked
    bool status_is_message_ = false;       // status says something newer than any item's state
    bool shutting_down_ = false;           // the queue file keeps what ran as waiting
    std::optional<std::string> queue_save_error_;  // the failure last logged
    bool queue_file_kept_ = false;  // a queue.json that could not be read or set aside: never
                                    // written over
    QueueStore queue_store_;        // queue.json, written off the window's thread
    EndedLogs ended_logs_;          // ended items' logs, within the bound of all logs together
    KeptHistory history_;           // every finished download, in history.json

    Settings settings_;  // as the window shows them
    // The folder shown while none is chosen (Downloads, else the working folder): never saved
    // as if chosen, and looked for again before a download.
    std::string default_folder_;
    Settings saved_;  // as of the last successful save; empty before the first
    // The App's status as a value, put into words in the language of the moment; the words
    // last made are kept for the language they were made in.
    std::function<std::string(Language)> status_words_;
    mutable std::string status_;
    mutable std::optional<Language> status_language_;
    Activity install_;  // the install's bar, and the App's own log

    AppConfig config_;
    std::optional<UnwritableFolder> unwritable_folder_;
    std::vector<Tool> missing_tools_;

    // A failing save is logged once and tried again only when a setting changes again.
    std::optional<std::string> save_error_;  // the failure last logged; none after a success
    std::optional<Settings> failed_save_;    // the settings whose save failed

    LinkProbe link_probe_;    // what the link in the URL field holds, asked before any download
    CardChoice card_choice_;  // of link_probe_.url

    bool yt_dlp_current_ = false;                // see note_yt_dlp_current
    std::optional<ItemId> retry_after_install_;  // the item a fix's install retries when done
    std::map<Tool, std::string> tool_versions_;  // as the tools answered
};

}  // namespace korvane
