#include <algorithm>
#include <stop_token>
#include <utility>

#include "common/text.h"

#include "app/app.h"
#include "tools/installer.h"
#include "tools/release_fetch.h"

namespace korvane {

namespace {

// The install job's body: every line and progress step as events. A run that did not install
// or update every tool ends with a failure that names what failed, put into words when shown.
Cancellable<> run_install(Language language, const ToolContext& tools, const InstallChoice& choice,
                          std::stop_token stop, JobEventSender& events) {
    InstallWatch watch;
    watch.line = [&events](std::string line) { events.send({JobEvent::Log{std::move(line)}}); };
    watch.progress = [&events](Tool tool, std::uint64_t received,
                               std::optional<std::uint64_t> total) {
        events.send({JobEvent::Progress{transfer_fraction(received, total),
                                        transfer_text(tool, received, total)}});
    };
    watch.cancelled = [&stop] { return stop.stop_requested(); };
    auto outcome = install_tools_watched(language, tools, watch, choice);
    // An up-to-date run ends with its own words.
    if (outcome && !outcome->steps.empty() &&
        std::ranges::all_of(outcome->steps, [](const ToolStep& s) { return s.up_to_date; }))
        return std::unexpected(install_status_text(language, outcome));
    if (outcome && outcome->complete()) return {};
    if (!outcome && is_cancelled(outcome.error())) return std::unexpected(outcome.error());
    return std::unexpected(*install_failure(outcome));
}

}  // namespace

// Starts the run as a job of its own; the window goes on drawing and shows its events.
void App::install_missing_tools() {
    if (!missing_tools_.empty()) install_tools(InstallChoice{missing_tools_});
}

void App::install_tools() {
    install_tools(InstallChoice{});
}

void App::install_tools(const InstallChoice& choice) {
    if (install_job_ || is_downloading())
        return;  // the tools stay as they are while downloads use them
    const Language lang = settings_.language;  // the run's lines stay in the language it started in
    // Nothing is fetched that could not be put in place.
    check_program_folder();
    if (unwritable_folder_) {
        set_status_words([folder = *unwritable_folder_](Language language) {
            return std::string(tr(language, "install_tools_failed")) + " " +
                   unwritable_folder_text(language, folder);
        });
        append_log(status());
        return;
    }
    set_status("installing_tools");
    append_log(status());
    install_.progress = 0.0f;
    install_.bar_text.clear();
    // The status line, the bar and the log are the installer's until a row is picked again.
    selected_item_.reset();
    focus_item_.reset();

    auto started = start_job_of(
        services_, {JobKind::Install, {}},
        [lang, choice, tools = tool_context()](std::stop_token stop, JobEventSender& events) {
            return run_install(lang, tools, choice, std::move(stop), events);
        });
    if (!started) {
        set_status_words([error = started.error()](Language language) {
            return std::string(tr(language, "install_tools_failed")) + " " + error;
        });
        append_log(status());
        return;
    }
    install_job_.emplace(std::move(*started));
}

void App::cancel_install() {
    if (!is_installing() || install_job_->stop.stop_requested()) return;
    install_job_->stop.request_stop();
    set_status("install_tools_cancelling");
}

void App::finish_install(const Cancellable<>& result) {
    const std::optional<ItemId> retry = std::exchange(retry_after_install_, std::nullopt);
    check_tools();  // the missing tools' line follows what is there now
    // What is shown of the tools is asked again; a check made before is made again with it.
    const std::string back = std::exchange(previous_tool_back_, {});
    if (!shutting_down_ && (!tools_.installed.empty() || !back.empty()))
        start_tools_job(!tools_.checks.empty());
    if (result && !back.empty()) {
        set_status_text(fill_in(tr(settings_.language, "previous_tool_back"), {{"tool", back}}));
        append_log(status());
        install_.progress = 1.0f;
    } else if (result) {
        set_status("install_tools_complete");
        install_.progress = 1.0f;
        if (retry) retry_item(*retry);  // the failure that asked for the tools
    } else if (is_cancelled(result.error())) {
        set_status("install_tools_cancelled");
        append_log(status());
    } else {
        // The run's own failure, rendered anew when the language changes.
        set_status_failure(failure_of(result.error()));
        append_log(status());
    }
}

}  // namespace korvane
