/*
 * Runs the tool steps in the fixed order of kSteps and turns their outcome into report lines, a
 * status text and progress figures. install_tools_watched builds one Run, lends it to the steps
 * and collects the ToolStep that each finished one returns. A step's own error is used for a
 * cancel, while a failed fetch travels inside the ToolStep as text; that split lets a failed
 * update go on to the next tool and a failed install stop the run. install_status_text later words
 * the same summary, so the text kept in a step must already be fit to show.
 */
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
    // The context and the watch are held by reference, so both must outlive the Run. The directory
    // is a copy, taken once the context is known to have one.
    Language language;
    const ToolContext& context;
    const InstallWatch& watch;
    std::filesystem::path directory;

    void line(std::string text) const {
        // Calling an empty std::function throws, so a watch without a line callback is simply
        // skipped.
        if (watch.line) watch.line(std::move(text));
    }
    bool cancelled() const { return watch.cancelled && watch.cancelled(); }
    std::filesystem::path path(Tool tool) const { return directory / tool_file_name(tool); }
    // The fetch's view of the run, with its bytes reported under tool.
    FetchWatch fetch_watch(Tool tool) const {
        FetchWatch fetch;
        fetch.cancelled = watch.cancelled;
        // The callback is set only when the watch has one, so that the fetch does not call through
        // to an empty function. It captures this, so the FetchWatch must not outlive the Run; the
        // steps keep to that by using it as a temporary inside one fetch call.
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
    // Must be read before the fetch, which may create the file. The answer picks the wording of
    // the lines and decides, through ends_run, whether a failure here stops the run.
    const bool present = tool_exists(target);
    const std::string name(tool_name(tool));
    run.line(text(language, present ? "updating_tool" : "installing_tool") + " " + name);
    auto fetched = fetch(target, run.context, run.fetch_watch(tool));
    if (fetched) {
        run.line(text(language, present ? "tool_updated" : "tool_installed") + " " + name + ": " +
                 path_to_utf8(*fetched));
        return ToolStep{tool, present, {}};
    }
    // A cancel leaves as the error, so that the caller can end the whole run. Any other failure is
    // returned below as a finished step that carries its text.
    if (is_cancelled(fetched.error())) return std::unexpected(fetched.error());
    // A failed install ends the run, and its status says why.
    if (present)
        run.line(text(language, "tool_update_failed") + " " + name + ": " +
                 error_text(fetched.error(), language));
    return ToolStep{tool, present, error_text(fetched.error(), language)};
}

// FFmpeg with ffprobe, which are replaced together or not at all.
Cancellable<ToolStep> install_ffmpeg(const Run& run) {
    const Language language = run.language;
    // Half a pair counts as missing: with ffmpeg there and ffprobe gone, present is false, the
    // step reads as an install, and its failure ends the run.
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
    return ToolStep{Tool::Ffmpeg, present, error_text(pair.error(), language)};
}

// The steps of a run, in their order, each with the tool it brings.
using Step = Cancellable<ToolStep> (*)(const Run&);
struct ToolStepOf {
    Tool tool;
    Step step;
};
// The table's order is the order of the run and of the names in the status. The lambdas capture
// nothing, which is what lets them convert to the plain function pointer in Step.
constexpr ToolStepOf kSteps[] = {
    {Tool::YtDlp, [](const Run& run) { return install_one(run, Tool::YtDlp, fetch_yt_dlp); }},
    {Tool::Deno, [](const Run& run) { return install_one(run, Tool::Deno, fetch_deno); }},
    {Tool::Ffmpeg, install_ffmpeg},
};

bool ends_run(const ToolStep& step) {
    return !step.failure.empty() && !step.was_present;
}

// "yt-dlp, deno: <reason>; ffmpeg/ffprobe: <other reason>": the failed steps in their order,
// those that failed alike named together.
std::string failure_list(const std::vector<ToolStep>& steps) {
    // The reasons are views into the steps' own strings, so steps must stay unchanged while groups
    // is in use. The names are owned because they grow. With yt-dlp and FFmpeg failing for A and
    // Deno for B, the result is "yt-dlp, ffmpeg/ffprobe: A; deno: B": a group stands where its
    // first step stood.
    std::vector<std::pair<std::string, std::string_view>> groups;  // names, reason
    for (const ToolStep& step : steps) {
        if (step.failure.empty()) continue;
        const auto same = std::ranges::find(groups, std::string_view(step.failure),
                                            &std::pair<std::string, std::string_view>::second);
        if (same != groups.end())
            same->first += ", " + std::string(step_name(step.tool));
        else
            groups.emplace_back(std::string(step_name(step.tool)), step.failure);
    }
    std::string list;
    for (const auto& [names, reason] : groups)
        list += (list.empty() ? "" : "; ") + names + ": " + std::string(reason);
    return list;
}

}  // namespace

bool InstallSummary::complete() const {
    return std::ranges::all_of(steps, [](const ToolStep& step) { return step.failure.empty(); });
}

Cancellable<InstallSummary> install_tools_watched(Language language, const ToolContext& context,
                                                  const InstallWatch& watch,
                                                  std::span<const Tool> only) {
    // Has to come before the Run is built, since that dereferences the directory.
    if (!context.directory)
        return std::unexpected(text(language, "unable_determine_install_location"));
    const Run run{language, context, watch, *context.directory};
    InstallSummary summary;
    // A cancel ends the run with nothing more replaced; what the steps before it put in place
    // is whole and stays, and the log names it, so that "cancelled" is not read as "as before".
    const auto cancelled_run = [&] {
        // Only steps without a failure are named; when there are none, no line is written. The
        // lambda reads summary by reference, so it sees the steps finished up to the moment it is
        // called.
        std::string kept;
        for (const ToolStep& done : summary.steps)
            if (done.failure.empty())
                kept += (kept.empty() ? "" : ", ") + std::string(step_name(done.tool));
        if (!kept.empty())
            run.line(fill_in(tr(language, "install_done_before_cancel"), {{"tools", kept}}));
        return std::unexpected(JobError(Cancelled{}));
    };
    for (const auto& [tool, step] : kSteps) {  // a cancel between two steps ends the run too
        if (!only.empty() && std::ranges::find(only, tool) == only.end()) continue;
        // Not polled before the first step: a cancel that early is left to that step's fetch,
        // which is handed the same callback.
        if (!summary.steps.empty() && run.cancelled()) return cancelled_run();
        auto done = step(run);
        if (!done && is_cancelled(done.error())) return cancelled_run();
        if (!done) return std::unexpected(done.error());
        // Stored before the test below, so that a failed install is in the summary and the status
        // can give its reason. That return also skips the path lines.
        summary.steps.push_back(std::move(*done));
        if (ends_run(summary.steps.back())) return summary;
    }

    // These four lines appear whichever tools were chosen, and after failed updates too. They tell
    // where the tools belong, not that the files are there.
    run.line(text(language, "yt_dlp_path") + " " + path_to_utf8(run.path(Tool::YtDlp)));
    run.line(text(language, "deno_path") + " " + path_to_utf8(run.path(Tool::Deno)));
    run.line(text(language, "ffmpeg_path") + " " + path_to_utf8(run.path(Tool::Ffmpeg)));
    run.line(text(language, "ffprobe_path") + " " + path_to_utf8(run.path(Tool::Ffprobe)));
    return summary;
}

std::string install_status_text(Language language, const Cancellable<InstallSummary>& outcome) {
    // The cancel is tested before the general error, which would otherwise report it as a failure.
    if (!outcome && is_cancelled(outcome.error())) return text(language, "install_tools_cancelled");
    if (!outcome)
        return text(language, "install_tools_failed") + " " + error_text(outcome.error(), language);
    if (outcome->complete()) return text(language, "install_tools_complete");
    const auto& steps = outcome->steps;
    const auto done =
        std::ranges::count_if(steps, [](const ToolStep& s) { return s.failure.empty(); });
    // One failed install outweighs earlier successes: yt-dlp updated and a missing Deno not
    // fetched gives "failed", although done is 1. Three steps with one failed update give the
    // partial text with done 2 and count 3; count is the steps that ran, not the tools that exist.
    if (done == 0 || std::ranges::any_of(steps, ends_run))
        return text(language, "install_tools_failed") + " " + failure_list(steps);
    return fill_in(tr(language, "install_tools_partial"),
                   {{"done", std::to_string(done)}, {"count", std::to_string(steps.size())}}) +
           " " + failure_list(steps);
}

std::string transfer_text(Tool tool, std::uint64_t received, std::optional<std::uint64_t> total) {
    constexpr double kMiB = 1024.0 * 1024.0;
    // Room enough for the largest values: 2^64 bytes print as 17592186044416.0, 16 characters, so
    // two of them with the slash and the unit take 37 and the terminator. 1572864 of 3145728 bytes
    // gives "1.5/3.0 MiB".
    char amount[64];
    if (total)
        std::snprintf(amount, sizeof amount, "%.1f/%.1f MiB", static_cast<double>(received) / kMiB,
                      static_cast<double>(*total) / kMiB);
    else
        std::snprintf(amount, sizeof amount, "%.1f MiB", static_cast<double>(received) / kMiB);
    return std::string(tool_title(tool)) + " " + amount;
}

float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total) {
    // An announced size of 0 is treated like an unknown one, which avoids dividing by zero.
    if (!total || *total == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(*total));
}

}  // namespace korvane
