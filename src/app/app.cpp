/*
 * Holds the program's state between frames: the settings, the queue, the running jobs and the
 * logs. The constructor loads config, history and queue from the config file's folder. After that
 * drain_job_events carries the work: it hands each job's events to the install or to a queue item,
 * saves the queue, then starts waiting items. The shown_ methods and status_line all ask
 * shown_item what to show, and fall back to the install's activity or the status text. Settings
 * are edited in settings_ and reach config_ once a save has succeeded.
 */
#include "app/app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/log_kinds.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/system_language.h"
#include "platform/user_folders.h"
#include "tools/locations.h"
#include "tools/tool.h"

namespace korvane {

namespace {

std::string current_directory_text() {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (error) return ".";
    // A name that is not UTF-8 cannot be shown or saved as text; "." is the same folder.
    std::string text = path_to_utf8(cwd);
    return is_valid_utf8(text) ? text : ".";
}

// Where downloads go until the user picks a folder: the user's Downloads folder, else the
// working folder.
std::string default_output_directory() {
    if (auto folder = downloads_folder()) {
        std::string text = path_to_utf8(*folder);
        if (is_valid_utf8(text)) return text;
    }
    return current_directory_text();
}

}  // namespace

// The order matters: the settings and the language come before the first append_log, because the
// messages and the log's own notes are written in settings_.language. Without a config path the
// defaults are used, and neither history nor queue is loaded.
App::App(AppServices services_in) : services_(std::move(services_in)) {
    const auto path = config_path();
    if (path) {  // what a save or a tool write left behind when the program was killed
        const std::string ours[] = {"config.json",
                                    "queue.json",
                                    "history.json",
                                    tool_file_name(Tool::YtDlp),
                                    tool_file_name(Tool::Deno),
                                    tool_file_name(Tool::Ffmpeg),
                                    tool_file_name(Tool::Ffprobe)};
        remove_stale_temporaries(path->parent_path(), ours);
        remove_stale_temporaries(path->parent_path(), std::array{std::string(kRecordsFile)});
        // The first three names in ours are the JSON files, so subspan(3) leaves the four tool
        // names to look for in these two folders.
        for (const std::string_view folder : {kIncomingFolder, kPreviousFolder})
            remove_stale_temporaries(path->parent_path() / folder, std::span(ours).subspan(3));
    }
    check_program_folder();
    check_tools();
    const LoadedConfig loaded = path ? load_config(*path) : LoadedConfig{};
    config_ = loaded;
    settings_ = settings_of_config(config_);
    if (!config_.language)  // a first start speaks the system's language
        settings_.language =
            services_.system_language ? services_.system_language() : system_language();
    // Both members get the same text, and that equality is how save_settings and
    // resolve_default_folder later tell that no folder was chosen.
    if (!config_.output_directory)
        settings_.output_directory = default_folder_ = default_output_directory();
    if (loaded.rejected) append_log(rejected_config_text(settings_.language, *loaded.rejected));
    if (const auto said =
            path ? history_.open(path->parent_path() / "history.json", settings_.language) : "";
        !said.empty())
        append_log(said);
    // What was unfinished when the program last ended comes back; it starts at the first frame.
    if (const auto file = queue_path()) {
        LoadedQueue unfinished = load_queue(*file);
        for (QueueItem& item : unfinished.items) {
            // Items get new ids in this run, counted up from next_item_id_, whatever ids the file
            // gave them.
            item.id = next_item_id_++;
            queue_.push_back(std::move(item));
        }
        if (unfinished.bad_file) {
            append_log(rejected_queue_text(settings_.language, unfinished));
            // Set when the bad file has a keep_error. The store is then not opened on it and
            // save_queue_file returns at once, so this class's saves leave that file as it is.
            queue_file_kept_ = unfinished.keep_error.has_value();
        }
        if (!queue_file_kept_) {
            queue_store_ = QueueStore(*file);
            for (const QueueItem& item : queue_)
                queue_store_.update(item);
            save_queue_file();  // afresh: the items under the ids they have now
        }
    }
}

// The queue lives beside config.json, so without a config path there is no queue file either.
std::optional<std::filesystem::path> App::queue_path() const {
    auto path = config_path();
    if (path) path->replace_filename("queue.json");
    return path;
}

std::optional<std::filesystem::path> App::config_path() const {
    return config_file_path(services_.tools);
}

// The old finding is dropped first, so a folder that has become writable since the last check is
// no longer reported.
void App::check_program_folder() {
    unwritable_folder_.reset();
    const auto path = config_path();
    if (!path) return;
    if (auto error = folder_write_error(path->parent_path()))
        unwritable_folder_ = UnwritableFolder{path->parent_path(), std::move(*error)};
}

// Builds the list afresh, so it can be called again after a download or an install. A tool whose
// path cannot be determined counts as missing.
void App::check_tools() {
    missing_tools_.clear();
    const auto missing = [this](Tool tool) {
        const auto path = tool_path(services_.tools, tool);
        return !path || !tool_exists(*path);
    };
    // FFmpeg and FFprobe count as one: if either is missing, Tool::Ffmpeg is listed, once.
    // Tool::Ffprobe is not put in the list here.
    for (const Tool tool : {Tool::YtDlp, Tool::Ffmpeg, Tool::Deno})
        if (missing(tool) || (tool == Tool::Ffmpeg && missing(Tool::Ffprobe)))
            missing_tools_.push_back(tool);
}

bool App::tool_missing(Tool tool) const {
    return std::ranges::find(missing_tools_, tool) != missing_tools_.end();
}

// The program's own messages share the install's log, which shown_log returns when no queue item
// is shown.
void App::append_log(std::string_view text, LineKind kind) {
    install_.log.append(text, kind, settings_.language);
}

// shown_item gives a const pointer, so the item is looked up again by id to change it. With no
// item shown, the text goes to the install's log.
void App::append_to_shown_log(std::string_view text) {
    const QueueItem* shown = shown_item();
    QueueItem* item = shown ? item_to_change(shown->id) : nullptr;
    if (!item) return append_log(text);
    item->activity.log.append(text, LineKind::Plain, settings_.language);
}

// Takes at most about limit events, split evenly among the downloads and the install, and returns
// true if some job still has events waiting.
bool App::drain_job_events(std::size_t limit) {
    // Each job its share of the frame, so that one that floods its log cannot hold back the
    // others' news.
    const std::size_t jobs = download_jobs_.size() + (install_job_ ? 1 : 0);
    // With a limit of 100, three downloads and an install get 25 each. The inner max avoids a
    // division by zero when no job runs, and the outer one gives each job at least one event when
    // there are more jobs than limit.
    const std::size_t share = std::max<std::size_t>(1, limit / std::max<std::size_t>(1, jobs));
    bool waiting = false;  // a job had more than its share
    // The handler returns whether the job is still there, because apply_install_event resets
    // install_job_ when the job has finished.
    if (install_job_)
        waiting |= take_job_events(*install_job_, share, [this](JobEvent& event) {
            apply_install_event(event);
            return install_job_.has_value();
        });
    if (tools_job_)  // it tells nothing but its end
        take_job_events(*tools_job_, share, [this](JobEvent& event) {
            if (std::holds_alternative<JobEvent::Finished>(event.kind)) finish_tools_job();
            return tools_job_.has_value();
        });
    // Each running item in turn; a job that ends leaves the map, so the ids are taken first.
    std::vector<ItemId> running;
    running.reserve(download_jobs_.size());
    for (const auto& [id, handle] : download_jobs_)
        running.push_back(id);
    std::vector<QueueItem*> growing;  // the logs still growing after this frame
    for (const ItemId id : running) {
        // Null when the item was removed while its job ran. The events are taken all the same, so
        // that Finished can still erase the handle from download_jobs_.
        QueueItem* item = item_to_change(id);
        waiting |= take_job_events(download_jobs_.at(id), share, [&](JobEvent& event) {
            return apply_item_event(id, item, event);
        });
        // These pointers point into queue_, so nothing may add or remove items between here and
        // keep_logs_within.
        if (item && item->state == ItemState::Running) growing.push_back(item);
    }
    keep_logs_within(queue_, ended_logs_, growing, install_.log.text.capacity(),
                     settings_.language);
    // During shutdown the queue is not written here, and apply_item_event does not update the
    // store, so an item that ends then is not recorded as ended by this path.
    if (!shutting_down_) save_queue_file();  // what ended in this frame, as one write
    // Returns before start_waiting_items, so this method starts new downloads in a frame that has
    // taken all the waiting events.
    if (waiting) {
        if (services_.wake) services_.wake();  // another frame takes the rest
        return true;
    }
    if (!shutting_down_) start_waiting_items();
    return false;
}

// Returns whether the job is still in download_jobs_; after false its handle is gone and must not
// be used.
bool App::apply_item_event(ItemId id, QueueItem* item, JobEvent& event) {
    auto* finished = std::get_if<JobEvent::Finished>(&event.kind);
    if (!finished) {
        if (item) apply_to_item(*item, event);
        return true;
    }
    // The result is moved out before the erase drops the job's handle, so the rest does not depend
    // on the event.
    const Cancellable<> result = std::move(finished->result);
    download_jobs_.erase(id);
    check_tools();            // the download may have fetched yt-dlp and FFmpeg
    if (!item) return false;  // removed meanwhile: nothing shows it
    // Comes first, because log_ended, the store and the history all read the item as it stands
    // once ended.
    finish_item(*item, result, settings_.language);
    log_ended(*item, ended_logs_, settings_.language);
    if (!shutting_down_) queue_store_.update(*item);
    if (const auto said = item->finished() ? history_.record(*item, settings_.language) : "";
        !said.empty())
        append_log(said);
    return false;
}

// Log and progress events are used up by apply_to_activity; what gets past it and is not Finished
// is ignored. The job and its figures are cleared before finish_install runs, so that call finds
// no install job in place.
void App::apply_install_event(JobEvent& event) {
    if (apply_to_activity(install_, event, settings_.language)) return;
    if (auto* finished = std::get_if<JobEvent::Finished>(&event.kind)) {
        const Cancellable<> result = std::move(finished->result);
        install_job_.reset();
        install_.clear_figures();
        finish_install(result);
    }
}

std::size_t App::unfinished_count() const {
    return static_cast<std::size_t>(std::ranges::count_if(queue_, [](const QueueItem& item) {
        return item.state == ItemState::Waiting || item.state == ItemState::Running;
    }));
}

// Null for an unknown id. The pointer is into queue_, so look the item up again after items are
// added or removed.
QueueItem* App::item_to_change(ItemId id) {
    const auto it = std::ranges::find(queue_, id, &QueueItem::id);
    return it == queue_.end() ? nullptr : &*it;
}

const QueueItem* App::find_item(ItemId id) const {
    const auto it = std::ranges::find(queue_, id, &QueueItem::id);
    return it == queue_.end() ? nullptr : &*it;
}

// Also ends the showing of a status message, so status_line goes back to describing the item.
void App::select_item(std::optional<ItemId> id) {
    selected_item_ = id;
    status_is_message_ = false;
}

void App::use_window_services(WindowServices window) {
    // Assigns the WindowServices base part alone; the members AppServices adds itself keep their
    // values.
    static_cast<WindowServices&>(services_) = std::move(window);
}

void App::remember_window_place(std::optional<std::array<float, 2>> position,
                                std::optional<std::array<float, 2>> size) {
    // An unchanged place writes no file. A new one goes straight into config_, because
    // save_settings starts from a copy of config_ and settings_ is not its source for the window's
    // place.
    if (config_.window_position == position && config_.window_size == size) return;
    config_.window_position = position;
    config_.window_size = size;
    save_settings();
}

std::expected<JobHandle, std::string> start_job_of(const AppServices& services, JobOrder order,
                                                   JobBody body) {
    // A start_job in the services replaces the real one. It gets the whole order but not
    // services.wake, which is passed to the real one alone.
    if (services.start_job) return services.start_job(order, std::move(body));
    return start_job(order.kind, std::move(body), services.wake);
}

// Picks in this order: nothing during an install, the selected item, the newest running item, then
// focus_item_. An id whose item has left the queue counts as unset and falls through to the next
// choice.
const QueueItem* App::shown_item() const {
    if (is_installing()) return nullptr;
    const auto by_id = [this](std::optional<ItemId> id) -> const QueueItem* {
        return id ? find_item(*id) : nullptr;
    };
    if (const QueueItem* picked = by_id(selected_item_)) return picked;
    // The newest running item: the one started last.
    const QueueItem* newest = nullptr;
    // The comparison is strict, so of two items started at the same time the one earlier in the
    // queue wins.
    for (const QueueItem& item : queue_)
        if (item.state == ItemState::Running && (!newest || item.started > newest->started))
            newest = &item;
    return newest ? newest : by_id(focus_item_);
}

std::string App::status_line() const {
    const QueueItem* item = status_is_message_ ? nullptr : shown_item();
    if (item) return item_status(*item, settings_.language);
    return status();
}

// Makes the text when it is asked for and keeps it until the language changes or set_status_words
// empties status_language_. An empty optional differs from every language, so new words are always
// picked up.
const std::string& App::status() const {
    if (status_language_ != settings_.language) {
        status_ = status_words_ ? status_words_(settings_.language) : std::string();
        status_language_ = settings_.language;
    }
    return status_;
}

void App::set_status(std::string_view key) {
    // The key is copied into the function, because the words are made later and again after a
    // language change, when the caller's view may be gone.
    set_status_words(
        [key = std::string(key)](Language language) { return std::string(tr(language, key)); });
}

void App::set_status_text(std::string text) {
    set_status_words([text = std::move(text)](Language) { return text; });
}

void App::set_status_words(std::function<std::string(Language)> words) {
    status_words_ = std::move(words);
    status_language_.reset();
}

void App::set_status_failure(Failure failure) {
    set_status_words([failure = std::move(failure)](Language language) {
        return failure_text(language, failure);
    });
}

float App::shown_progress() const {
    const QueueItem* item = shown_item();
    return item ? item->activity.progress : install_.progress;
}

const Log& App::shown_log() const {
    const QueueItem* item = shown_item();
    return item ? item->activity.log : install_.log;
}

// 0 stands for the install's log, so no queue item may have the id 0.
ItemId App::shown_log_source() const {
    const QueueItem* item = shown_item();
    return item ? item->id : 0;
}

bool App::progress_is_indeterminate() const {
    const QueueItem* item = shown_item();
    return item && item_is_indeterminate(*item);
}

std::string App::playlist_item_text() const {
    const QueueItem* item = shown_item();
    return item ? item_list_text(*item, settings_.language) : std::string();
}

void App::save_queue_file() {
    if (queue_file_kept_) return;
    queue_store_.commit(queue_);
    // The writer's news arrives a commit late: a failure is logged once, when it is first seen.
    auto error = queue_store_.error();
    // A write error takes precedence; the count of items left out is reported when there is none.
    if (!error && queue_store_.left_out() > 0)
        error = fill_in(tr(settings_.language, "queue_items_left_out"),
                        {{"count", std::to_string(queue_store_.left_out())}});
    // Compared with the error seen last time: the same text is not logged again, but a new one is,
    // and so is the old one if it returns after a save without error.
    if (error && error != queue_save_error_)
        append_log(fill_in(tr(settings_.language, "queue_save_failed"), {{"reason", *error}}));
    queue_save_error_ = std::move(error);
}

void App::save_settings() {
    // Starting from config_ keeps what settings_ does not carry, such as the window's place.
    // config_ itself stays untouched until the file is written.
    AppConfig next = config_;
    // A text that is not UTF-8 (a folder name on Linux) would make the file unreadable and
    // lose every setting: it keeps the value saved before, and the others are saved.
    std::optional<std::string> refused;
    const auto take = [&](std::optional<std::string>& member, const std::string& value,
                          std::string_view what) {
        // The first refused setting is the one reported; later ones keep their saved value without
        // a message of their own.
        if (is_valid_utf8(value))
            member = value;
        else if (!refused)
            refused = fill_in(tr(settings_.language, "refused_not_utf8"),
                              {{"setting", tr(settings_.language, what)}});
    };
    // A folder never chosen stays unset: a Downloads folder made later is used then.
    if (config_.output_directory || settings_.output_directory != default_folder_)
        take(next.output_directory, settings_.output_directory, "setting_output_folder");
    take(next.video_format, settings_.video_format, "setting_format");
    take(next.video_quality, settings_.video_quality, "setting_quality");
    next.downloads_at_once = settings_.downloads_at_once;
    next.options = settings_.options;
    next.desktop = settings_.desktop;
    // The tools' settings are written only when they differ from their defaults.
    const ToolSettings tool_defaults;
    next.check_tool_updates = settings_.tools.check_updates != tool_defaults.check_updates
                                  ? std::optional(settings_.tools.check_updates)
                                  : std::nullopt;
    next.update_tools_by_itself = settings_.tools.update_by_itself != tool_defaults.update_by_itself
                                      ? std::optional(settings_.tools.update_by_itself)
                                      : std::nullopt;
    // The enum's value is the index into kChannelNames, so the names must stay in the enum's
    // order.
    next.yt_dlp_channel =
        settings_.tools.yt_dlp_channel != tool_defaults.yt_dlp_channel
            ? std::optional(std::string(
                  kChannelNames[static_cast<std::size_t>(settings_.tools.yt_dlp_channel)]))
            : std::nullopt;
    next.theme =
        settings_.theme == ThemeChoice::System ? std::nullopt : std::optional(settings_.theme);
    // A paste of thousands of links keeps its first whole links: the file must stay readable.
    if (std::string url = capped_last_url(settings_.url); trim(url).empty())
        next.last_url.reset();
    else
        take(next.last_url, url, "setting_url");
    // Written even when it came from the system, so once it is saved and loaded again the
    // constructor no longer asks for the system's language.
    next.language = settings_.language;
    // Must come after every text is set in next. A text already refused as not UTF-8 keeps its
    // place as the reported reason.
    if (auto over = keep_texts_within_caps(next, config_); over && !refused)
        refused = failure_text(settings_.language, *over);

    const auto path = config_path();
    const auto written =
        path ? save_config(next, *path)
             : std::expected<void, Failure>(std::unexpected(Failure{
                   FailureCode::Text,
                   {},
                   std::string(tr(settings_.language, "unable_determine_executable_dir"))}));
    if (!written) {
        // Remembers what failed, so save_settings_if_changed does not try the same settings again
        // until they are edited. config_ and saved_ still describe the last good save.
        failed_save_ = settings_;
        report_save(failure_text(settings_.language, written.error()));
        return;
    }
    config_ = std::move(next);
    saved_ = settings_;
    failed_save_.reset();
    // The file was written, but a refused text is still reported as an error, so the log names the
    // setting left out.
    report_save(refused);
}

// Logs changes, not every save: a new or different error once, and the recovery once when a save
// succeeds after an error.
void App::report_save(const std::optional<std::string>& error) {
    if (error) {
        if (error != save_error_)
            append_log(fill_in(tr(settings_.language, "config_save_failed"), {{"reason", *error}}));
    } else if (save_error_) {
        append_log(tr(settings_.language, "config_saved"));
    }
    save_error_ = error;
}

void App::resolve_default_folder() {
    // Does nothing once a folder is in the config or the user has typed another one; otherwise the
    // default is looked up again, as the Downloads folder may have appeared or moved.
    if (config_.output_directory || settings_.output_directory != default_folder_) return;
    // Must be compared before the next line overwrites default_folder_.
    const bool saved_too = saved_.output_directory == default_folder_;
    settings_.output_directory = default_folder_ = default_output_directory();
    if (saved_too) saved_.output_directory = default_folder_;  // no change the user made
}

void App::save_settings_if_changed() {
    if (!settings_changed()) return;
    // Without this a failing save would be tried again at each call; an explicit save_settings
    // still tries.
    if (failed_save_ && *failed_save_ == settings_) return;
    save_settings();
}

}  // namespace korvane
