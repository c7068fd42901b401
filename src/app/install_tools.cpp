/*
 * Runs the tool installer on a detached thread and brings its news back to the window.
 * run_install_job is the thread's side: it turns the installer's callbacks into events and polls
 * for a cancel request. The App methods are the window's side: install_tools sets up both
 * channels, cancel_install sends the request, and drain_install_events applies waiting events to
 * status, log and progress. is_installing spans the time from a successful start until Finished is
 * drained, and blocks a second start.
 */
#include <algorithm>
#include <system_error>
#include <thread>
#include <type_traits>

#include "app/app.h"
#include "tools/installer.h"
#include "tools/release_fetch.h"

namespace korvane {

void run_install_job(InstallJob job) {
    bool cancelled = false;  // sticky: the request is one message, taken once
    InstallWatch watch;
    watch.line = [&job](std::string line) {
        job.event_sender.send({InstallEvent::Log{std::move(line)}});
    };
    watch.progress = [&job](std::string_view tool, std::uint64_t received,
                            std::optional<std::uint64_t> total) {
        job.event_sender.send({InstallEvent::Progress{transfer_fraction(received, total),
                                                      transfer_text(tool, received, total)}});
    };
    watch.cancelled = [&] {
        // Once the flag is set the channel is not read again: a second read would find it empty
        // and the cancel would seem withdrawn.
        if (!cancelled && job.cancel_receiver.try_recv()) cancelled = true;
        return cancelled;
    };
    auto outcome = install_tools_watched(job.language, job.tools, watch);
    // Sent after the installer has returned, so it follows the lines and progress steps in the
    // channel.
    job.event_sender.send({InstallEvent::Finished{std::move(outcome)}});
}

// Starts the run on a thread of its own; the window goes on drawing and shows its events.
void App::install_tools() {
    if (is_installing || is_downloading) return;
    const Language lang = language;
    status = tr(lang, "installing_tools");
    append_log(status);
    progress = 0.0f;
    progress_text.clear();

    auto [event_tx, event_rx] = make_channel<InstallEvent>(services.wake);
    auto [cancel_tx, cancel_rx] = make_channel<CancelRequest>();
    InstallJob job{std::move(event_tx), std::move(cancel_rx), lang, services.tools};
    try {
        std::thread(run_install_job, std::move(job)).detach();
    } catch (const std::system_error& error) {
        status = std::string(tr(lang, "install_tools_failed")) + " " + error.what();
        append_log(status);
        return;
    }
    // Stored only once the thread exists, so the failure path above has no running state to undo.
    // Events sent before this point wait in the channel.
    install_events.emplace(std::move(event_rx));
    install_cancel_sender.emplace(std::move(cancel_tx));
    is_installing = true;
}

void App::cancel_install() {
    if (!install_cancel_sender) return;
    CancelSender sender = std::move(*install_cancel_sender);
    install_cancel_sender.reset();
    // Only a request: the install may still complete first, and the status then shows whatever
    // result Finished carries.
    sender.send(CancelRequest{});
    status = tr(language, "install_tools_cancelling");
}

void App::drain_install_events() {
    if (!install_events) return;
    // Done before the queue is emptied. After the loop, an event sent between the last empty read
    // and the rearming could be left without a wake.
    install_events->rearm_wake();
    while (install_events) {
        auto event = install_events->try_recv();
        if (!event) return;  // nothing waiting, or the thread gone: the receiver stays
        std::visit(
            [this](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, InstallEvent::Log>) {
                    append_log(e.text);
                } else if constexpr (std::is_same_v<E, InstallEvent::Progress>) {
                    // Keeps the bar within 0 to 1: 1.2 becomes 1. The argument order also turns a
                    // NaN into 0, since the comparison inside max is then false.
                    progress = std::min(1.0f, std::max(0.0f, e.fraction));
                    progress_text = std::move(e.text);
                } else {
                    is_installing = false;
                    // Dropping the receiver ends the loop around this visit. The event was moved
                    // out into a local, so e.result is still valid below.
                    install_events.reset();
                    install_cancel_sender.reset();
                    progress_text.clear();
                    if (e.result) {
                        status = tr(language, "install_tools_complete");
                        progress = 1.0f;
                    } else if (is_cancelled(e.result.error())) {
                        status = tr(language, "install_tools_cancelled");
                        append_log(status);
                    } else {
                        status = std::string(tr(language, "install_tools_failed")) + " " +
                                 error_text(e.result.error());
                        append_log(status);
                    }
                }
            },
            event->kind);
    }
}

}  // namespace korvane
