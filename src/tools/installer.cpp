#include "tools/installer.h"

#include <algorithm>
#include <cstdio>

#include "common/paths.h"
#include "common/text.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"

namespace korvane {

namespace {

std::string text(Language language, std::string_view key) {
    return std::string(tr(language, key));
}

// How the lines and the status name a step.
std::string_view step_name(Tool tool) {
    return tool == Tool::Ffmpeg ? "ffmpeg/ffprobe" : tool_name(tool);
}

// One run: its language, where the tools go, and how it reports.
struct Run {
    Language language;
    const ToolContext& context;
    const InstallWatch& watch;
    std::filesystem::path directory;

    void line(std::string text) const {
        if (watch.line) watch.line(std::move(text));
    }
    bool cancelled() const { return watch.cancelled && watch.cancelled(); }
    std::filesystem::path path(Tool tool) const { return directory / tool_file_name(tool); }
    // The fetch's view of the run, with its bytes reported under tool.
    FetchWatch fetch_watch(Tool tool) const {
        FetchWatch fetch;
        fetch.cancelled = watch.cancelled;
        if (watch.progress)
            fetch.progress = [this, tool](std::uint64_t received,
                                          std::optional<std::uint64_t> total) {
                watch.progress(tool, received, total);
            };
        return fetch;
    }
};

using Fetch = Cancellable<std::filesystem::path> (*)(const std::filesystem::path&,
                                                     const ToolContext&, const FetchWatch&);

// yt-dlp or Deno.
Cancellable<ToolStep> install_one(const Run& run, Tool tool, Fetch fetch) {
    const Language language = run.language;
    const std::filesystem::path target = run.path(tool);
    const bool present = tool_exists(target);
    const std::string name(tool_name(tool));
    run.line(text(language, present ? "updating_tool" : "installing_tool") + " " + name);
    auto fetched = fetch(target, run.context, run.fetch_watch(tool));
    if (fetched) {
        run.line(text(language, present ? "tool_updated" : "tool_installed") + " " + name + ": " +
                 path_to_utf8(*fetched));
        return ToolStep{tool, present, {}};
    }
    if (is_cancelled(fetched.error())) return std::unexpected(fetched.error());
    // A failed install ends the run, and its status says why.
    if (present)
        run.line(text(language, "tool_update_failed") + " " + name + ": " +
                 error_text(fetched.error(), language));
    return ToolStep{tool, present, failure_of(fetched.error())};
}

// FFmpeg with ffprobe, which are replaced together or not at all.
Cancellable<ToolStep> install_ffmpeg(const Run& run) {
    const Language language = run.language;
    const bool present =
        tool_exists(run.path(Tool::Ffmpeg)) && tool_exists(run.path(Tool::Ffprobe));
    run.line(text(language, present ? "ffmpeg_ffprobe_updating" : "ffmpeg_ffprobe_installing"));
    auto pair = fetch_ffmpeg(run.directory, run.context, run.fetch_watch(Tool::Ffmpeg));
    if (pair) {
        const std::string done = text(language, present ? "tool_updated" : "tool_installed");
        run.line(done + " " + path_to_utf8(pair->first));
        run.line(done + " " + path_to_utf8(pair->second));
        return ToolStep{Tool::Ffmpeg, present, {}};
    }
    if (is_cancelled(pair.error())) return std::unexpected(pair.error());
    if (present)
        run.line(text(language, "ffmpeg_ffprobe_update_failed") + " " +
                 error_text(pair.error(), language));
    return ToolStep{Tool::Ffmpeg, present, failure_of(pair.error())};
}

// The steps of a run, in their order.
using Step = Cancellable<ToolStep> (*)(const Run&);
constexpr Step kSteps[] = {
    [](const Run& run) { return install_one(run, Tool::YtDlp, fetch_yt_dlp); },
    [](const Run& run) { return install_one(run, Tool::Deno, fetch_deno); },
    install_ffmpeg,
};

bool ends_run(const ToolStep& step) {
    return step.failure && !step.was_present;
}

// "yt-dlp, deno: <reason>; ffmpeg/ffprobe: <other reason>": the failed steps in their order,
// those that failed alike named together, each group a failure that the run's failure lists.
std::vector<Failure> failure_list(const std::vector<ToolStep>& steps) {
    std::vector<Failure> groups;  // subject: the names; cause: why
    for (const ToolStep& step : steps) {
        if (!step.failure) continue;
        const auto same = std::ranges::find_if(
            groups, [&](const Failure& group) { return group.cause.front() == *step.failure; });
        if (same != groups.end())
            same->subject += ", " + std::string(step_name(step.tool));
        else
            groups.push_back(caused_by(
                {FailureCode::ToolsFailed, std::string(step_name(step.tool))}, *step.failure));
    }
    return groups;
}

}  // namespace

bool InstallSummary::complete() const {
    return std::ranges::none_of(steps,
                                [](const ToolStep& step) { return step.failure.has_value(); });
}

Cancellable<InstallSummary> install_tools_watched(Language language, const ToolContext& context,
                                                  const InstallWatch& watch) {
    if (!context.directory) return std::unexpected(Failure{FailureCode::InstallFolderUnknown});
    const Run run{language, context, watch, *context.directory};
    InstallSummary summary;
    // A cancel ends the run with nothing more replaced; what the steps before it put in place
    // is whole and stays, and the log names it, so that "cancelled" is not read as "as before".
    const auto cancelled_run = [&] {
        std::string kept;
        for (const ToolStep& done : summary.steps)
            if (!done.failure)
                kept += (kept.empty() ? "" : ", ") + std::string(step_name(done.tool));
        if (!kept.empty())
            run.line(fill_in(tr(language, "install_done_before_cancel"), {{"tools", kept}}));
        return std::unexpected(JobError(Cancelled{}));
    };
    for (const Step step : kSteps) {  // a cancel between two steps ends the run too
        if (!summary.steps.empty() && run.cancelled()) return cancelled_run();
        auto done = step(run);
        if (!done && is_cancelled(done.error())) return cancelled_run();
        if (!done) return std::unexpected(done.error());
        summary.steps.push_back(std::move(*done));
        if (ends_run(summary.steps.back())) return summary;
    }

    run.line(text(language, "yt_dlp_path") + " " + path_to_utf8(run.path(Tool::YtDlp)));
    run.line(text(language, "deno_path") + " " + path_to_utf8(run.path(Tool::Deno)));
    run.line(text(language, "ffmpeg_path") + " " + path_to_utf8(run.path(Tool::Ffmpeg)));
    run.line(text(language, "ffprobe_path") + " " + path_to_utf8(run.path(Tool::Ffprobe)));
    return summary;
}

std::string install_status_text(Language language, const Cancellable<InstallSummary>& outcome) {
    if (!outcome && is_cancelled(outcome.error())) return text(language, "install_tools_cancelled");
    if (const auto failure = install_failure(outcome)) return failure_text(language, *failure);
    return text(language, "install_tools_complete");
}

std::optional<Failure> install_failure(const Cancellable<InstallSummary>& outcome) {
    if (!outcome && is_cancelled(outcome.error())) return std::nullopt;
    if (!outcome) return caused_by({FailureCode::InstallFailed}, outcome.error());
    if (outcome->complete()) return std::nullopt;
    const auto& steps = outcome->steps;
    const auto done = std::ranges::count_if(steps, [](const ToolStep& s) { return !s.failure; });
    Failure failure{FailureCode::InstallFailed};
    if (done > 0 && std::ranges::none_of(steps, ends_run))
        failure = {
            FailureCode::InstallPartial, std::to_string(done), {}, std::to_string(steps.size())};
    failure.cause = failure_list(steps);
    return failure;
}

std::string transfer_text(Tool tool, std::uint64_t received, std::optional<std::uint64_t> total) {
    constexpr double kMiB = 1024.0 * 1024.0;
    char amount[64];
    if (total)
        std::snprintf(amount, sizeof amount, "%.1f/%.1f MiB", static_cast<double>(received) / kMiB,
                      static_cast<double>(*total) / kMiB);
    else
        std::snprintf(amount, sizeof amount, "%.1f MiB", static_cast<double>(received) / kMiB);
    return std::string(tool_title(tool)) + " " + amount;
}

float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(*total));
}

}  // namespace korvane
