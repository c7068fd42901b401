#include "app/app.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "common/paths.h"
#include "common/text.h"

namespace korvane {

namespace {

std::string current_directory_text() {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (error) return ".";
    return path_to_utf8(cwd);
}

}  // namespace

App::App(AppServices services_in) : services(std::move(services_in)) {
    const auto path = config_path();
    config = path ? load_config(*path) : AppConfig{};
    url = config.last_url.value_or("");
    output_directory =
        config.output_directory ? *config.output_directory : current_directory_text();
    video_format = config.video_format.value_or("mp4");
    video_quality = config.video_quality.value_or("best");
    language = config.language.value_or(Language::English);
}

std::optional<std::filesystem::path> App::config_path() const {
    if (services.tools.directory) return *services.tools.directory / "config.json";
    return config_file_path();
}

void App::append_log(std::string_view text) {
    if (!log.empty()) log.push_back('\n');
    log.append(text);
    log_changed = true;
}

void App::drain_download_events() {
    if (!download_events) return;
    download_events->rearm_wake();
    while (download_events) {
        auto event = download_events->try_recv();
        if (!event) return;  // nothing waiting, or every sender gone: the receiver stays
        std::visit(
            [this](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, DownloadEvent::Log>) {
                    append_log(e.text);
                } else if constexpr (std::is_same_v<E, DownloadEvent::Progress>) {
                    progress = std::min(1.0f, std::max(0.0f, e.fraction));
                    progress_text = std::move(e.text);
                    progress_speed = std::move(e.speed);
                    progress_eta = std::move(e.eta);
                } else {
                    is_downloading = false;
                    progress_text.clear();
                    progress_speed.clear();
                    progress_eta.clear();
                    download_events.reset();
                    cancel_sender.reset();
                    if (e.result) {
                        status = tr(language, "download_complete");
                        progress = 1.0f;
                    } else if (e.result.error() == kCancelledOutcome) {
                        status = tr(language, "download_cancelled");
                    } else {
                        status =
                            std::string(tr(language, "download_failed")) + " " + e.result.error();
                    }
                }
            },
            event->kind);
    }
}

bool App::settings_changed() const {
    return url != saved_url || output_directory != saved_output_directory ||
           video_format != saved_video_format || video_quality != saved_video_quality ||
           language != config.language.value_or(Language::English);
}

void App::save_settings() {
    AppConfig next = config;
    next.output_directory = output_directory;
    next.video_format = video_format;
    next.video_quality = video_quality;
    next.last_url = trim(url).empty() ? std::nullopt : std::optional<std::string>(url);
    next.language = language;

    const auto path = config_path();
    const auto saved = path ? save_config(next, *path)
                            : std::expected<void, std::string>(std::unexpected(
                                  std::string("Unable to determine configuration directory")));
    if (!saved) {
        append_log("Failed to save config: " + saved.error());
        return;
    }
    config = std::move(next);
    saved_url = url;
    saved_output_directory = output_directory;
    saved_video_format = video_format;
    saved_video_quality = video_quality;
}

void App::save_settings_if_changed() {
    if (settings_changed()) save_settings();
}

}  // namespace korvane
