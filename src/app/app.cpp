#include "app/app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "app/log_kinds.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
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

App::App(AppServices services_in) : services(std::move(services_in)) {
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
    }
    check_program_folder();
    const LoadedConfig loaded = path ? load_config(*path) : LoadedConfig{};
    config = loaded;
    settings = {
        .url = config.last_url.value_or(""),
        .output_directory =
            config.output_directory ? *config.output_directory : default_output_directory(),
        .video_format = config.video_format.value_or("mp4"),
        .video_quality = config.video_quality.value_or("best"),
        .language = config.language.value_or(Language::English),
        .downloads_at_once = config.downloads_at_once.value_or(kDefaultDownloadsAtOnce),
        .options = options_from_config(config),
    };
    if (loaded.rejected) append_log(rejected_config_text(settings.language, *loaded.rejected));
    if (const auto said =
            path ? history.open(path->parent_path() / "history.json", settings.language) : "";
        !said.empty())
        append_log(said);
    // What was unfinished when the program last ended comes back; it starts at the first frame.
    if (const auto file = queue_path()) {
        LoadedQueue unfinished = load_queue(*file);
        for (QueueItem& item : unfinished.items) {
            item.id = next_item_id++;
            queue.push_back(std::move(item));
        }
        if (unfinished.bad_file) {
            append_log(rejected_queue_text(settings.language, unfinished));
            queue_file_kept = unfinished.keep_error.has_value();
        }
        if (!queue_file_kept) {
            queue_store = QueueStore(*file);
            for (const QueueItem& item : queue)
                queue_store.update(item);
            save_queue_file();  // afresh: the items under the ids they have now
        }
    }
}

AppConfig config_of_settings(const Settings& s) {
    AppConfig config;
    config.output_directory = s.output_directory;
    config.video_format = s.video_format;
    config.video_quality = s.video_quality;
    if (!s.url.empty()) config.last_url = s.url;
    config.language = s.language;
    config.downloads_at_once = s.downloads_at_once;
    options_to_config(s.options, config);
    return config;
}

Settings settings_of_config(const AppConfig& c) {
    return {
        .url = c.last_url.value_or(""),
        .output_directory = c.output_directory.value_or(""),
        .video_format = c.video_format.value_or("mp4"),
        .video_quality = c.video_quality.value_or("best"),
        .language = c.language.value_or(Language::English),
        .downloads_at_once = c.downloads_at_once.value_or(kDefaultDownloadsAtOnce),
        .options = options_from_config(c),
    };
}

std::optional<std::filesystem::path> App::queue_path() const {
    auto path = config_path();
    if (path) path->replace_filename("queue.json");
    return path;
}

std::optional<std::filesystem::path> App::config_path() const {
    return config_file_path(services.tools);
}

void App::check_program_folder() {
    unwritable_folder.reset();
    const auto path = config_path();
    if (!path) return;
    if (auto error = folder_write_error(path->parent_path()))
        unwritable_folder = UnwritableFolder{path->parent_path(), std::move(*error)};
}

void App::append_log(std::string_view text, LineKind kind) {
    const bool was_empty = log.empty();
    const LogTally before = log_tally;
    append_bounded(log, log_tally, text, settings.language);
    follow_log(log_kinds, text, kind, was_empty, before, log_tally);
}

void App::append_to_shown_log(std::string_view text) {
    const QueueItem* shown = shown_item();
    QueueItem* item = shown ? find_item(shown->id) : nullptr;
    if (!item) return append_log(text);
    append_to_item_log(*item, text, LineKind::Plain, settings.language);
}

bool App::drain_job_events(std::size_t limit) {
    // Each job its share of the frame, so that one that floods its log cannot hold back the
    // others' news.
    const std::size_t jobs = downloads.size() + (job ? 1 : 0);
    const std::size_t share = std::max<std::size_t>(1, limit / std::max<std::size_t>(1, jobs));
    bool waiting = false;  // a job had more than its share
    if (job) {
        job->events.rearm_wake();
        for (std::size_t taken = 0; job; ++taken) {
            if (taken == share) {
                waiting = true;
                break;
            }
            auto event = job->events.try_recv();
            if (!event) break;  // nothing waiting, or every sender gone: the job stays
            apply(*event);
        }
    }
    // Each running item in turn; a job that ends leaves the map, so the ids are taken first.
    std::vector<ItemId> running;
    running.reserve(downloads.size());
    for (const auto& [id, handle] : downloads)
        running.push_back(id);
    std::vector<QueueItem*> growing;  // the logs still growing after this frame
    for (const ItemId id : running) {
        auto handle = downloads.find(id);
        QueueItem* item = find_item(id);
        handle->second.events.rearm_wake();
        for (std::size_t taken = 0; handle != downloads.end(); ++taken) {
            if (taken == share) {
                waiting = true;
                break;
            }
            auto event = handle->second.events.try_recv();
            if (!event) break;
            if (auto* finished = std::get_if<JobEvent::Finished>(&event->kind)) {
                downloads.erase(handle);
                handle = downloads.end();
                if (!item) break;  // removed meanwhile: nothing shows it
                finish_item(*item, finished->result, settings.language);
                log_ended(*item, ended_logs, settings.language);
                if (!shutting_down) queue_store.update(*item);
                if (const auto said = item->finished() ? history.record(*item) : ""; !said.empty())
                    append_log(said);
            } else if (item) {
                apply_to_item(*item, *event);
            }
        }
        if (item && item->state == ItemState::Running) growing.push_back(item);
    }
    keep_logs_within(queue, ended_logs, growing, log.capacity(), settings.language);
    if (!shutting_down) save_queue_file();  // what ended in this frame, as one write
    if (waiting) {
        if (services.wake) services.wake();  // another frame takes the rest
        return true;
    }
    if (!shutting_down) start_waiting_items();
    return false;
}

void App::apply(JobEvent& event) {
    std::visit(
        [this](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, JobEvent::Log>) {
                append_log(e.text, e.kind);
            } else if constexpr (std::is_same_v<E, JobEvent::Progress>) {
                progress = std::min(1.0f, std::max(0.0f, e.fraction));
                progress_text = std::move(e.text);
                progress_speed = std::move(e.speed);
                progress_eta = std::move(e.eta);
            } else if constexpr (std::is_same_v<E, JobEvent::Finished>) {
                job.reset();
                progress_text.clear();
                progress_speed.clear();
                progress_eta.clear();
                finish_install(e.result);
            }
        },
        event.kind);
}

std::size_t App::unfinished_count() const {
    return static_cast<std::size_t>(std::ranges::count_if(queue, [](const QueueItem& item) {
        return item.state == ItemState::Waiting || item.state == ItemState::Running;
    }));
}

QueueItem* App::find_item(ItemId id) {
    const auto it = std::ranges::find(queue, id, &QueueItem::id);
    return it == queue.end() ? nullptr : &*it;
}

const QueueItem* App::shown_item() const {
    if (is_installing()) return nullptr;
    const auto by_id = [this](std::optional<ItemId> id) -> const QueueItem* {
        if (!id) return nullptr;
        const auto it = std::ranges::find(queue, *id, &QueueItem::id);
        return it == queue.end() ? nullptr : &*it;
    };
    if (const QueueItem* picked = by_id(selected_item)) return picked;
    // The newest running item: the one started last.
    const QueueItem* newest = nullptr;
    for (const QueueItem& item : queue)
        if (item.state == ItemState::Running && (!newest || item.started > newest->started))
            newest = &item;
    return newest ? newest : by_id(focus_item);
}

std::string App::status_line() const {
    const QueueItem* item = status_is_message ? nullptr : shown_item();
    if (item) return item_status(*item, settings.language);
    return status_key.empty() ? status : std::string(tr(settings.language, status_key));
}

void App::set_status(std::string_view key) {
    status_key = key;
    status = tr(settings.language, key);
}

void App::set_status_text(std::string text) {
    status_key.clear();
    status = std::move(text);
}

float App::shown_progress() const {
    const QueueItem* item = shown_item();
    return item ? item->progress : progress;
}

LogRef App::shown_log() const {
    const QueueItem* item = shown_item();
    return item ? LogRef{item->log, item->log_tally, item->log_kinds, item->id}
                : LogRef{log, log_tally, log_kinds, 0};
}

bool App::progress_is_indeterminate() const {
    const QueueItem* item = shown_item();
    return item && item_is_indeterminate(*item);
}

std::string App::playlist_item_text() const {
    const QueueItem* item = shown_item();
    return item ? item_list_text(*item, settings.language) : std::string();
}

void App::save_queue_file() {
    if (queue_file_kept) return;
    queue_store.commit(queue);
    // The writer's news arrives a commit late: a failure is logged once, when it is first seen.
    auto error = queue_store.error();
    if (!error && queue_store.left_out() > 0)
        error = fill_in(tr(settings.language, "queue_items_left_out"),
                        {{"count", std::to_string(queue_store.left_out())}});
    if (error && error != queue_save_error) append_log("Failed to save the queue: " + *error);
    queue_save_error = std::move(error);
}

void App::save_settings() {
    AppConfig next = config;
    // A text that is not UTF-8 (a folder name on Linux) would make the file unreadable and
    // lose every setting: it keeps the value saved before, and the others are saved.
    std::optional<std::string> refused;
    const auto take = [&](std::optional<std::string>& member, const std::string& value,
                          std::string_view what) {
        if (is_valid_utf8(value))
            member = value;
        else if (!refused)
            refused = std::string(what) + " is not valid UTF-8 text; the one saved before is kept";
    };
    take(next.output_directory, settings.output_directory, "the output folder");
    take(next.video_format, settings.video_format, "the format");
    take(next.video_quality, settings.video_quality, "the quality");
    next.downloads_at_once = settings.downloads_at_once;
    options_to_config(settings.options, next);
    // A paste of thousands of links keeps its first whole links: the file must stay readable.
    if (std::string url = capped_last_url(settings.url); trim(url).empty())
        next.last_url.reset();
    else
        take(next.last_url, url, "the URL");
    next.language = settings.language;
    if (auto over = keep_texts_within_caps(next, config); over && !refused)
        refused = std::move(over);

    const auto path = config_path();
    const auto written = path ? save_config(next, *path)
                              : std::expected<void, std::string>(std::unexpected(std::string(
                                    tr(settings.language, "unable_determine_executable_dir"))));
    if (!written) {
        failed_save = settings;
        report_save(written.error());
        return;
    }
    config = std::move(next);
    saved = settings;
    failed_save.reset();
    report_save(refused);
}

void App::report_save(const std::optional<std::string>& error) {
    if (error) {
        if (error != save_error) append_log("Failed to save config: " + *error);
    } else if (save_error) {
        append_log(tr(settings.language, "config_saved"));
    }
    save_error = error;
}

void App::save_settings_if_changed() {
    if (!settings_changed()) return;
    if (failed_save && *failed_save == settings) return;
    save_settings();
}

}  // namespace korvane
