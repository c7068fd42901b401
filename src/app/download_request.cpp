/*
 * Starts, cancels and winds down a download on behalf of the window. start_download checks the
 * inputs, keeps the receiving end of an event channel and the sending end of a cancel channel in
 * the App, and gives the opposite ends to a detached thread running run_download_job. Nothing
 * joins that thread, so its progress and its end are known only through the event channel.
 * cancel_download sends one request the other way. shut_down cancels both kinds of job and then
 * keeps draining events until they end or the time is up.
 */
#include <chrono>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "common/text.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "tools/locations.h"

namespace korvane {

void App::start_download() {
    if (is_downloading || is_installing) return;
    const std::string_view trimmed_url = trim(url);
    if (trimmed_url.empty()) {
        status = tr(language, "please_enter_url");
        return;
    }
    const std::string_view trimmed_folder = trim(output_directory);
    if (trimmed_folder.empty()) {
        status = tr(language, "please_choose_output");
        return;
    }

    status = tr(language, "preparing_download");
    log.clear();
    progress = 0.0f;
    progress_text.clear();
    is_downloading = true;
    save_settings();

    download_events.reset();
    cancel_sender.reset();
    auto [event_tx, event_rx] = make_channel<DownloadEvent>(services.wake);
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    download_events.emplace(std::move(event_rx));
    cancel_sender.emplace(std::move(cancel_tx));

    // Looked for at every start: "Install/update tools" may have brought it meanwhile.
    auto ffmpeg = ffmpeg_directory(services.tools);
    download_error.clear();
    download_without_ffmpeg = !ffmpeg;
    playlist = {};
    // The job gets its own strings because the trimmed views point into url and output_directory,
    // which stay editable while it runs. Braced initialisers are evaluated in order, so ffmpeg is
    // tested before it is moved.
    DownloadJob job{std::move(event_tx),
                    std::move(cancel_rx),
                    std::string(trimmed_url),
                    std::string(trimmed_folder),
                    build_format_selector(video_quality, video_format, ffmpeg.has_value()),
                    std::move(ffmpeg),
                    language,
                    services.tools};
    try {
        std::thread(run_download_job, std::move(job)).detach();
    } catch (const std::system_error& error) {
        // Nobody would ever send Finished: go back to idle rather than wait forever.
        download_events.reset();
        cancel_sender.reset();
        is_downloading = false;
        status = std::string(tr(language, "download_failed")) + " " + error.what();
    }
}

void App::cancel_download() {
    if (!cancel_sender) return;
    // Moving the sender out and resetting the optional makes a second call return at the check
    // above. is_downloading is left as it is: the job still has to end.
    CancelSender sender = std::move(*cancel_sender);
    cancel_sender.reset();
    sender.send(CancelRequest{});
    status = tr(language, "download_cancelling");
}

void App::shut_down(std::chrono::milliseconds limit) {
    cancel_download();
    cancel_install();
    // A job that has gone without its Finished leaves nothing to wait for.
    const auto running = [this] {
        return (is_downloading && download_events && !download_events->is_disconnected()) ||
               is_installing;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        drain_download_events();
        drain_install_events();
        // Asked again so that a job whose end was just drained does not cost another pause.
        if (running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace korvane
