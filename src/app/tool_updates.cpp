// What is installed and what is current: the versions asked in the background, the daily look
// at the releases' checksums, and the actions that update a tool or put its previous copy back.
#include <charconv>
#include <stop_token>

#include "app/app.h"
#include "common/text.h"

namespace korvane {

// What a tools job brings back, shared by the job, which fills it, and the App, which reads it in
// finish_tools_job. checks has two layers: an empty optional means no check was made, while a
// filled one holds either the results or the reason there are none.
struct App::ToolsAnswer {
    std::vector<InstalledTool> installed;
    std::optional<Cancellable<std::vector<ToolCheck>>> checks;  // none: not looked for
};

namespace {

std::int64_t seconds_of(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The time config.json keeps of the last check; nullopt when there is none or it is unreadable.
std::optional<std::int64_t> kept_seconds(const std::optional<std::string>& text) {
    // The whole text must be a number: "123x" gives nullopt. poll_tools takes nullopt as never
    // checked, so an unreadable time leads to a new check instead of blocking it.
    if (!text) return std::nullopt;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return seconds;
}

}  // namespace

bool ToolsOverview::update_available(Tool tool) const {
    // ffprobe has no answer of its own here: it shares ffmpeg's, so both show an update together.
    if (tool == Tool::Ffprobe) tool = Tool::Ffmpeg;
    return std::ranges::any_of(checks, [tool](const ToolCheck& check) {
        return check.tool == tool && check.freshness == ToolFreshness::UpdateAvailable;
    });
}

// The pointer leads into installed and is good only until finish_tools_job replaces that list;
// nullptr when the tool is not in it.
const InstalledTool* ToolsOverview::find(Tool tool) const {
    const auto it = std::ranges::find(installed, tool, &InstalledTool::tool);
    return it == installed.end() ? nullptr : &*it;
}

// A copy of the services' context with the proxy and channel chosen now. Jobs capture it by value,
// so a later change of settings does not reach a job already started.
ToolContext App::tool_context() const {
    ToolContext context = services_.tools;
    context.proxy = settings_.options.proxy;
    context.yt_dlp_channel = settings_.tools.yt_dlp_channel;
    return context;
}

// Starts the one tools job there may be at a time; a call while it runs does nothing. The job
// lists what is installed and, with check, also looks for newer releases. It touches no member of
// the App, only its captured copies and the shared answer.
void App::start_tools_job(bool check) {
    if (tools_job_) return;
    auto answer = std::make_shared<ToolsAnswer>();
    const Language language = settings_.language;
    auto started = start_job_of(services_, {JobKind::Tools, {}},
                                [answer, check, language, context = tool_context()](
                                    std::stop_token stop, JobEventSender&) -> Cancellable<> {
                                    if (context.directory) {
                                        ToolRecords records = load_tool_records(*context.directory);
                                        // Kept for comparison, so that the records are written
                                        // only when listing the tools changed them. A failed write
                                        // is ignored, and the list is still shown.
                                        const ToolRecords before = records;
                                        answer->installed = installed_tools(context, records);
                                        if (records != before)
                                            (void)save_tool_records(*context.directory, records);
                                    }
                                    // A stop asked for while the tools were being listed skips the
                                    // check; checks then stays empty, as if none had been wanted.
                                    if (check && !stop.stop_requested()) {
                                        FetchWatch watch;
                                        watch.cancelled = [&stop] { return stop.stop_requested(); };
                                        answer->checks =
                                            check_tool_updates(language, context, watch);
                                    }
                                    // Success even when the check failed: that failure travels in
                                    // answer->checks, so the installed list is not lost with it.
                                    return {};
                                });
    if (!started) return;  // nothing shown changes; the next change asks again
    tools_job_.emplace(std::move(*started));
    tools_answer_ = std::move(answer);
    tools_.asking = true;
}

// Takes over the job's answer. The installed list is used whatever became of the check. Moving
// tools_answer_ out leaves it null, so a second call finds nothing to apply.
void App::finish_tools_job() {
    tools_job_.reset();
    tools_.asking = false;
    const std::shared_ptr<ToolsAnswer> answer = std::move(tools_answer_);
    if (!answer) return;
    tools_.installed = std::move(answer->installed);
    if (!answer->checks) return;
    // A cancelled check leaves the earlier results and failure text as they were; a failed one
    // replaces only the text.
    if (!*answer->checks) {
        if (!is_cancelled(answer->checks->error()))
            tools_.check_failure = error_text(answer->checks->error(), settings_.language);
        return;
    }
    tools_.checks = std::move(**answer->checks);
    tools_.check_failure.clear();
    std::vector<Tool> newer;
    std::string names;
    for (const ToolCheck& check : tools_.checks) {
        // The first tool whose state is unknown supplies the reason shown. The loop goes on, so
        // one tool that could not be checked does not hide updates found for the others.
        if (check.freshness == ToolFreshness::Unknown && tools_.check_failure.empty())
            tools_.check_failure = check.failure;
        if (check.freshness != ToolFreshness::UpdateAvailable) continue;
        newer.push_back(check.tool);
        names += (names.empty() ? "" : ", ") + std::string(tool_name(check.tool));
    }
    if (!tools_.check_failure.empty())
        append_log(fill_in(tr(settings_.language, "tool_check_failed"),
                           {{"reason", tools_.check_failure}}));
    if (newer.empty()) return;
    append_log(fill_in(tr(settings_.language, "tool_updates_found"), {{"tools", names}}));
    // Installed without a press only when the user chose so, and only while nothing downloads.
    if (settings_.tools.update_by_itself && !is_downloading() && unfinished_count() == 0)
        install_tools(InstallChoice{newer});
}

// Decides on each call whether a tools job is needed: to list the tools while none are known, or
// to check for updates when that is due. The list alone may be asked for during a download; the
// check may not.
void App::poll_tools(std::chrono::system_clock::time_point now) {
    // The first frame is drawn before anything is looked at.
    if (tool_frames_ < 2) ++tool_frames_;
    // The first call counts to 1 and returns here, the second reaches 2 and may go on. Nothing
    // starts beside a running tools or install job, or during shutdown.
    if (tool_frames_ < 2 || tools_job_ || install_job_ || shutting_down_) return;
    const bool asked = !tools_.installed.empty();
    // Never while the user is starting or running a download.
    const bool quiet = !is_downloading() && unfinished_count() == 0 && !link_probe_.job;
    const auto last = kept_seconds(config_.last_tool_check);
    const std::int64_t seconds = seconds_of(now);
    // The last condition covers a clock that was set back: with 1000 kept and 400 now, the
    // difference is negative and would hold off the check until the clock had caught up.
    const bool due =
        settings_.tools.check_updates && quiet &&
        (!last || seconds - *last >= std::chrono::seconds(kToolCheckInterval).count() ||
         seconds < *last);
    if (asked && !due) return;
    if (due) {
        // Kept at the start, so that a failing check is not repeated every frame.
        config_.last_tool_check = std::to_string(seconds);
        save_settings();
    }
    start_tools_job(due);
}

// The guards come before the setting is touched, so a refused press leaves the channel alone. The
// channel has to be set before update_tool, because tool_context reads it from the settings.
void App::try_nightly_yt_dlp() {
    if (install_job_ || is_downloading()) return;
    settings_.tools.yt_dlp_channel = YtDlpChannel::Nightly;
    update_tool(Tool::YtDlp);
}

// Puts a tool's previous copy back in a job that takes the install slot, so it cannot run beside
// an install and is refused while something downloads. ffmpeg and ffprobe are named as a pair in
// the messages.
void App::use_previous_tool(Tool tool) {
    if (install_job_ || is_downloading()) return;
    const Language lang = settings_.language;
    const std::string name(tool == Tool::Ffmpeg || tool == Tool::Ffprobe ? "ffmpeg/ffprobe"
                                                                         : tool_name(tool));
    selected_item_.reset();
    focus_item_.reset();
    auto started = start_job_of(
        services_, {JobKind::Install, {}},
        [lang, tool, name, context = tool_context()](std::stop_token,
                                                     JobEventSender&) -> Cancellable<> {
            // The namespace is needed: unqualified, the name would find this member function
            // instead of the free one.
            if (auto back = korvane::use_previous_tool(lang, context, tool); !back)
                return std::unexpected(fill_in(tr(lang, "previous_tool_failed"),
                                               {{"tool", name}, {"reason", back.error()}}));
            return {};
        });
    // The job never started, so install_job_ and previous_tool_back_ stay untouched and the reason
    // goes to the status and the log.
    if (!started) {
        set_status_text(started.error());
        append_log(status());
        return;
    }
    install_job_.emplace(std::move(*started));
    previous_tool_back_ = name;
    // The channel follows the yt-dlp that is back, when its record says which it was.
    if (tool == Tool::YtDlp) {
        if (const InstalledTool* shown = tools_.find(Tool::YtDlp); shown && shown->has_previous) {
            const auto records = services_.tools.directory
                                     ? load_tool_records(*services_.tools.directory)
                                     : ToolRecords{};
            // The previous copy's record is filed under its folder and file name joined by "/".
            const auto kept =
                records.find(std::string(kPreviousFolder) + "/" + tool_file_name(Tool::YtDlp));
            // Without a record, or with one that names no channel, the setting stays as it is; a
            // channel named other than "nightly" counts as Stable.
            if (kept != records.end() && !kept->second.channel.empty())
                settings_.tools.yt_dlp_channel = kept->second.channel == "nightly"
                                                     ? YtDlpChannel::Nightly
                                                     : YtDlpChannel::Stable;
        }
    }
}

}  // namespace korvane
