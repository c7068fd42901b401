/*
 * Runs one download from start to finish and reports it through the job's event channel.
 * run_download_job logs a first line, hands the job to download, and wraps whatever comes back in
 * the Finished event. download gets a path to yt-dlp, makes the output folder, builds the
 * arguments and runs yt-dlp; the first step that fails ends it with an error text.
 */
#include "download/download_job.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "platform/os_error.h"
#include "tools/installer.h"
#include "tools/locations.h"
#include "yt_dlp/runner.h"

namespace korvane {

namespace {

Cancellable<> download(DownloadJob& job) {
    // A missing yt-dlp is fetched first: its bytes on the bar, Cancel heard while it comes.
    bool cancelled = false;
    FetchWatch watch;
    // A cancel request taken from the channel is remembered in cancelled, so later polls still
    // answer true without a second message.
    watch.cancelled = [&] {
        if (!cancelled && job.cancel_receiver.try_recv()) cancelled = true;
        return cancelled;
    };
    bool fetched = false;
    watch.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        fetched = true;
        job.event_sender.send({DownloadEvent::Progress{transfer_fraction(received, total),
                                                       transfer_text("yt-dlp", received, total)}});
    };
    auto yt_dlp = ensure_yt_dlp(job.tools, watch);
    if (fetched) job.event_sender.send({DownloadEvent::Progress{0.0f}});  // the video's turn
    if (!yt_dlp) return std::unexpected(yt_dlp.error());

    const std::string using_line =
        std::string(tr(job.language, "using_yt_dlp_at")) + " " + path_to_utf8(*yt_dlp);
    if (!job.event_sender.send({DownloadEvent::Log{using_line}}))
        return std::unexpected(std::string("Failed to send message: sending on a closed channel"));

    // The error_code overload turns a failure into a returned text instead of an exception; a
    // folder that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(utf8_to_path(job.output_directory), error);
    if (error) return std::unexpected("Failed to create output folder: " + os_error_text(error));

    auto args = build_yt_dlp_arguments(build_output_template(job.output_directory), job.format,
                                       job.ffmpeg_directory, job.url);
    // The receiver is moved away here, but the sender must stay usable: run_download_job still
    // sends Finished through it.
    return run_yt_dlp(*yt_dlp, std::move(args), std::move(job.cancel_receiver), job.event_sender);
}

}  // namespace

void run_download_job(DownloadJob job) {
    job.event_sender.send({DownloadEvent::Log{std::string(tr(job.language, "checking_yt_dlp"))}});
    auto outcome = download(job);
    job.event_sender.send({DownloadEvent::Finished{std::move(outcome)}});
}

}  // namespace korvane
