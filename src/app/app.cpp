/*
 * Keeps the state behind the window: the editable settings, the log and the progress of a
 * download. The constructor fills the settings from the saved config, with a default for each one
 * that is missing. During a download drain_download_events moves queued events into the log, the
 * progress fields and finally the status, and the last event also drops both channel ends.
 * save_settings_if_changed compares the fields with what was last saved, and a failed write is
 * remembered so that the same values are not tried again until one of them changes.
 */
#include "app/app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "common/paths.h"
#include "common/text.h"
#include "download/failure_reason.h"
#include "platform/file_replace.h"
#include "platform/tool_assets.h"
#include "tools/locations.h"

namespace korvane {

namespace {

// Uses the overload that reports through an error code, so a working directory that has been
// deleted gives "." and does not throw.
std::string current_directory_text() {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (error) return ".";
    // A name that is not UTF-8 cannot be shown or saved as text; "." is the same folder.
    std::string text = path_to_utf8(cwd);
    return is_valid_utf8(text) ? text : ".";
}

}  // namespace

// services has to be set first, because config_path reads the tool locations from it.
App::App(AppServices services_in) : services(std::move(services_in)) {
    const auto path = config_path();
    if (path) {  // what a save or a tool write left behind when the program was killed
        const std::string ours[] = {"config.json", tool_file_name("yt-dlp"), tool_file_name("deno"),
                                    tool_file_name("ffmpeg"), tool_file_name("ffprobe")};
        // The sweep covers the folder of the config file and is given just the names listed above.
        // Without a config path there is no folder to sweep.
        remove_stale_temporaries(path->parent_path(), ours);
    }
    config = path ? load_config(*path) : AppConfig{};
    url = config.last_url.value_or("");
    output_directory =
        config.output_directory ? *config.output_directory : current_directory_text();
    video_format = config.video_format.value_or("mp4");
    video_quality = config.video_quality.value_or("best");
    language = config.language.value_or(Language::English);
}

std::optional<std::filesystem::path> App::config_path() const {
    return config_file_path(services.tools);
}

// The line break goes before the new text, not after it: "a" and then "b" give "a\nb", and the log
// has no empty last line. log_changed tells the view that there is something new.
void App::append_log(std::string_view text) {
    if (!log.empty()) log.push_back('\n');
    log.append(text);
    log_changed = true;
}

void App::drain_download_events() {
    if (!download_events) return;
    // Rearmed before the queue is read: an event that arrives during the drain can then raise a
    // new wake-up. Rearming afterwards could leave an event waiting with no wake-up to fetch it.
    download_events->rearm_wake();
    // Tested again after each event, since the branch for the final event resets download_events
    // from inside the visit.
    while (download_events) {
        auto event = download_events->try_recv();
        if (!event) return;  // nothing waiting, or every sender gone: the receiver stays
        std::visit(
            [this](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, DownloadEvent::Log>) {
                    // Each error line replaces the one before, so finish_failed_download sees the
                    // last reason.
                    if (auto reason = yt_dlp_error_reason(e.text))
                        download_error = std::move(*reason);
                    if (playlist.take_line(e.text)) {  // the bar shows the new item's progress
                        progress = 0.0f;
                        progress_speed.clear();
                        progress_eta.clear();
                    }
                    append_log(e.text);
                } else if constexpr (std::is_same_v<E, DownloadEvent::Progress>) {
                    // Limits the bar to 0..1: 1.2 becomes 1 and -0.1 becomes 0. With the arguments
                    // in this order a NaN also ends as 0, because max keeps its first argument
                    // when the comparison is false.
                    progress = std::min(1.0f, std::max(0.0f, e.fraction));
                    progress_text = std::move(e.text);
                    progress_speed = std::move(e.speed);
                    progress_eta = std::move(e.eta);
                } else {
                    // The final event: the run's state is cleared first, then the status is chosen
                    // from success, cancel or failure. Only success sets the bar to full;
                    // otherwise progress stays where it was.
                    is_downloading = false;
                    progress_text.clear();
                    progress_speed.clear();
                    progress_eta.clear();
                    download_events.reset();
                    cancel_sender.reset();
                    const std::string count = std::to_string(playlist.current.count);
                    if (e.result) {
                        status =
                            playlist.is_list()
                                ? fill_in(tr(language, "playlist_complete"), {{"count", count}})
                                : std::string(tr(language, "download_complete"));
                        progress = 1.0f;
                    } else if (is_cancelled(e.result.error())) {
                        status = playlist.is_list()
                                     ? fill_in(tr(language, "playlist_cancelled"),
                                               {{"item", std::to_string(playlist.current.item)},
                                                {"count", count}})
                                     : std::string(tr(language, "download_cancelled"));
                    } else {
                        finish_failed_download(error_text(e.result.error()));
                    }
                }
            },
            event->kind);
    }
}

// A reason taken from yt-dlp's own error lines wins over the general outcome of the run, which is
// used when no such line was seen.
void App::finish_failed_download(std::string_view outcome) {
    std::string reason = download_error.empty() ? std::string(outcome) : download_error;
    // When the download was started without FFmpeg, an unavailable format is put down to that and
    // the user gets the hint instead. The hint did not come through the log events, so it is added
    // to the log here.
    if (download_without_ffmpeg && is_format_unavailable(download_error)) {
        reason = tr(language, "ffmpeg_needed");
        append_log(reason);
    }
    // Of a list whose items failed, the others are there: say how many of each.
    if (playlist.is_list() && playlist.failed_count() > 0) {
        status = fill_in(tr(language, "playlist_items_failed"),
                         {{"done", std::to_string(playlist.completed_count())},
                          {"count", std::to_string(playlist.current.count)},
                          {"failed", std::to_string(playlist.failed_count())}}) +
                 " " + reason;
        return;
    }
    status = std::string(tr(language, "download_failed")) + " " + reason;
}

std::string App::playlist_item_text() const {
    if (!is_downloading || !playlist.is_list()) return {};
    return fill_in(tr(language, "playlist_item"),
                   {{"item", std::to_string(playlist.current.item)},
                    {"count", std::to_string(playlist.current.count)}});
}

// The texts are compared with the saved_ copies, not with config, because a text that
// save_settings refused differs from config for good. The language cannot be refused, so config
// itself serves for it.
bool App::settings_changed() const {
    return url != saved_url || output_directory != saved_output_directory ||
           video_format != saved_video_format || video_quality != saved_video_quality ||
           language != config.language.value_or(Language::English);
}

SettingsInputs App::settings_inputs() const {
    return {url, output_directory, video_format, video_quality, language};
}

void App::save_settings() {
    // Works on a copy, so config still matches the file if the write fails.
    AppConfig next = config;
    // A text that is not UTF-8 (a folder name on Linux) would make the file unreadable and
    // lose every setting: it keeps the value saved before, and the others are saved.
    std::optional<std::string> refused;
    // Only the first refusal is kept for the message: if both the folder and the URL are invalid,
    // the folder is named. The remaining values are still taken over.
    const auto take = [&](std::optional<std::string>& member, const std::string& value,
                          std::string_view what) {
        if (is_valid_utf8(value))
            member = value;
        else if (!refused)
            refused = std::string(what) + " is not valid UTF-8 text; the one saved before is kept";
    };
    take(next.output_directory, output_directory, "the output folder");
    take(next.video_format, video_format, "the format");
    take(next.video_quality, video_quality, "the quality");
    // A blank URL clears the saved one. trim is used for this test only; the URL is stored as
    // typed.
    if (trim(url).empty())
        next.last_url.reset();
    else
        take(next.last_url, url, "the URL");
    next.language = language;

    const auto path = config_path();
    const auto saved = path ? save_config(next, *path)
                            : std::expected<void, std::string>(std::unexpected(
                                  std::string("Unable to determine configuration directory")));
    if (!saved) {
        // Remembers exactly which inputs failed; save_settings_if_changed tries again once one of
        // them differs.
        failed_save = settings_inputs();
        report_save(saved.error());
        return;
    }
    config = std::move(next);
    // Copies the fields as they stand, even one that was refused above. Otherwise settings_changed
    // would stay true and the file would be written again at each check.
    saved_url = url;
    saved_output_directory = output_directory;
    saved_video_format = video_format;
    saved_video_quality = video_quality;
    failed_save.reset();
    report_save(refused);
}

// Logs changes of state, not each attempt: the same error twice in a row gives one line, and the
// first save without an error after a failure logs that the config is saved. The error may also be
// a refused text in a save that otherwise worked.
void App::report_save(const std::optional<std::string>& error) {
    if (error) {
        if (error != save_error) append_log("Failed to save config: " + *error);
    } else if (save_error) {
        append_log(tr(language, "config_saved"));
    }
    save_error = error;
}

void App::save_settings_if_changed() {
    if (!settings_changed()) return;
    // After a failed write the saved copies are still the old ones, so settings_changed alone
    // would start a new write at each call.
    if (failed_save && *failed_save == settings_inputs()) return;
    save_settings();
}

}  // namespace korvane
