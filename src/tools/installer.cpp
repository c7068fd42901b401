#include "tools/installer.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"
#include "tools/tool_versions.h"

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

// The files of a step: FFmpeg's brings ffprobe.
std::vector<Tool> files_of(Tool tool) {
    if (tool == Tool::Ffmpeg || tool == Tool::Ffprobe) return {Tool::Ffmpeg, Tool::Ffprobe};
    return {tool};
}

std::string previous_key(Tool tool) {
    return std::string(kPreviousFolder) + "/" + tool_file_name(tool);
}

// Makes a second name for file at to, replacing what was there in one step: a hard link where
// the file system has them, else a copy.
std::expected<void, std::string> keep_copy(const std::filesystem::path& file,
                                           const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::create_directories(to.parent_path(), error);
    if (error) return std::unexpected(os_error_text(error));
    std::filesystem::path temporary = to;
    temporary += ".kept";
    std::filesystem::remove(temporary, error);
    std::filesystem::create_hard_link(file, temporary, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(file, temporary,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error)
            std::filesystem::last_write_time(temporary, std::filesystem::last_write_time(file),
                                             error);
        if (error) {
            std::filesystem::remove(temporary, error);
            return std::unexpected(os_error_text(error));
        }
    }
    return replace_file(temporary, to);
}

// The files that wait in the folder "incoming" until they have run; whatever is left there
// goes when the step ends, however it ends.
struct Incoming {
    std::filesystem::path folder;
    std::vector<Tool> tools;
    std::filesystem::path path(Tool tool) const { return folder / tool_file_name(tool); }
    ~Incoming() {
        std::error_code error;
        for (const Tool tool : tools)
            std::filesystem::remove(path(tool), error);
        std::filesystem::remove(folder, error);  // only when empty
    }
};

// Fetches the step's release into incoming, verified against published.
Cancellable<void> fetch_into(const Run& run, Tool tool, const Incoming& incoming,
                             const std::string* published) {
    const FetchWatch watch = run.fetch_watch(tool);
    switch (tool) {
        case Tool::YtDlp:
        case Tool::Deno: {
            auto fetched = tool == Tool::YtDlp
                               ? fetch_yt_dlp(incoming.path(tool), run.context, watch, published)
                               : fetch_deno(incoming.path(tool), run.context, watch, published);
            if (!fetched) return std::unexpected(fetched.error());
            return {};
        }
        case Tool::Ffmpeg:
        case Tool::Ffprobe:
            break;
    }
    auto pair = fetch_ffmpeg(incoming.folder, run.context, watch, published);
    if (!pair) return std::unexpected(pair.error());
    return {};
}

// One step: yt-dlp, Deno, or FFmpeg with ffprobe, which are replaced together or not at all.
Cancellable<ToolStep> install_step(const Run& run, Tool tool) {
    const Language language = run.language;
    const std::vector<Tool> files = files_of(tool);
    const bool pair = files.size() > 1;
    const bool present =
        std::ranges::all_of(files, [&](Tool t) { return tool_exists(run.path(t)); });
    const std::string name(pair ? "ffmpeg/ffprobe" : tool_name(tool));
    if (pair)
        run.line(text(language, present ? "ffmpeg_ffprobe_updating" : "ffmpeg_ffprobe_installing"));
    else
        run.line(text(language, present ? "updating_tool" : "installing_tool") + " " + name);
    const auto failed = [&](const JobError& error) -> Cancellable<ToolStep> {
        // A failed install ends the run, and its status says why.
        const std::string words = error_text(error, language);
        if (present)
            run.line(pair ? text(language, "ffmpeg_ffprobe_update_failed") + " " + words
                          : text(language, "tool_update_failed") + " " + name + ": " + words);
        return ToolStep{files[0], present, failure_of(error)};
    };

    const ReleaseSource& source = run.context.source(files[0]);
    auto published = published_checksum(source, run.context, run.fetch_watch(files[0]));
    if (!published && is_cancelled(published.error())) return std::unexpected(published.error());
    ToolRecords records = load_tool_records(run.directory);
    if (published && present &&
        is_installed_release(run.directory, files[0], *published, records)) {
        run.line(fill_in(tr(language, "tool_up_to_date"), {{"tool", name}}));
        return ToolStep{files[0], true, {}, true};
    }

    Incoming incoming{run.directory / kIncomingFolder, files};
    std::error_code error;
    std::filesystem::create_directories(incoming.folder, error);
    if (error) return failed(os_error_text(error));
    // Without the checksum, the fetch asks for it again after the asset, so that a host that
    // fails both is reported by the asset's own error.
    auto fetched = fetch_into(run, files[0], incoming, published ? &*published : nullptr);
    if (!fetched && is_cancelled(fetched.error())) return std::unexpected(fetched.error());
    if (!fetched) return failed(fetched.error());
    if (run.cancelled()) return std::unexpected(JobError(Cancelled{}));

    // The new release must run before it replaces anything.
    std::vector<std::string> versions;
    for (const Tool t : files) {
        auto version = run.context.ask_version(incoming.path(t), t);
        if (!version)
            return failed(fill_in(
                tr(language, present ? "new_tool_did_not_run" : "new_tool_did_not_run_install"),
                {{"tool", std::string(tool_name(t))}, {"reason", version.error()}}));
        versions.push_back(std::move(*version));
    }
    const std::string channel =
        files[0] == Tool::YtDlp
            ? std::string(kChannelNames[static_cast<std::size_t>(run.context.yt_dlp_channel)])
            : std::string();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string key = tool_file_name(files[i]);
        if (present) {
            if (auto kept = keep_copy(run.path(files[i]), run.directory / previous_key(files[i]));
                !kept)
                return failed(kept.error());
            auto old = records.find(key);
            records[previous_key(files[i])] = old != records.end() ? old->second : ToolRecord{};
            records[previous_key(files[i])].stamp =
                recorded_stamp(run.directory / previous_key(files[i])).value_or(RecordedStamp{});
        }
        ToolRecord fresh = record_of(incoming.path(files[i]), versions[i],
                                     published ? *published : std::string(), channel);
        if (auto moved = replace_file(incoming.path(files[i]), run.path(files[i])); !moved)
            return failed(moved.error());
        fresh.stamp = recorded_stamp(run.path(files[i])).value_or(fresh.stamp);
        records[key] = std::move(fresh);
    }
    (void)save_tool_records(run.directory, records);  // only a cache: versions are asked again

    const std::string done = text(language, present ? "tool_updated" : "tool_installed");
    for (const Tool t : files)
        run.line(pair ? done + " " + path_to_utf8(run.path(t))
                      : done + " " + name + ": " + path_to_utf8(run.path(t)));
    return ToolStep{files[0], present, {}};
}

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
                                                  const InstallWatch& watch,
                                                  const InstallChoice& choice) {
    if (!context.directory) return std::unexpected(Failure{FailureCode::InstallFolderUnknown});
    const Run run{language, context, watch, *context.directory};
    InstallSummary summary;
    // A cancel ends the run with nothing more replaced; what the steps before it put in place
    // is whole and stays, and the log names it, so that "cancelled" is not read as "as before".
    const auto cancelled_run = [&] {
        std::string kept;
        for (const ToolStep& done : summary.steps)
            if (!done.failure && !done.up_to_date)
                kept += (kept.empty() ? "" : ", ") + std::string(step_name(done.tool));
        if (!kept.empty())
            run.line(fill_in(tr(language, "install_done_before_cancel"), {{"tools", kept}}));
        return std::unexpected(JobError(Cancelled{}));
    };
    const auto chosen = [&](Tool tool) {
        return choice.tools.empty() ||
               std::ranges::any_of(choice.tools, [&](Tool t) { return files_of(t)[0] == tool; });
    };
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg}) {
        if (!chosen(tool)) continue;
        // a cancel between two steps ends the run too
        if (!summary.steps.empty() && run.cancelled()) return cancelled_run();
        auto done = install_step(run, tool);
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
    if (!outcome->steps.empty() &&
        std::ranges::all_of(outcome->steps, [](const ToolStep& s) { return s.up_to_date; }))
        return text(language, "install_tools_up_to_date");
    return text(language, "install_tools_complete");
}

std::optional<Failure> install_failure(const Cancellable<InstallSummary>& outcome) {
    if (!outcome && is_cancelled(outcome.error())) return std::nullopt;
    if (!outcome) return caused_by({FailureCode::InstallFailed}, failure_of(outcome.error()));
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

namespace korvane {

bool is_installed_release(const std::filesystem::path& dir, Tool tool, std::string_view published,
                          const ToolRecords& records) {
    if (tool == Tool::YtDlp) {
        const auto actual = file_sha256(dir / tool_file_name(tool));
        return actual && *actual == published;
    }
    return std::ranges::all_of(files_of(tool), [&](Tool t) {
        const auto kept = records.find(tool_file_name(t));
        if (kept == records.end() || kept->second.release_sha256 != published ||
            kept->second.file_sha256.empty())
            return false;
        const auto actual = file_sha256(dir / tool_file_name(t));
        return actual && *actual == kept->second.file_sha256;
    });
}

bool has_previous_tool(const ToolContext& context, Tool tool) {
    if (!context.directory) return false;
    return std::ranges::all_of(
        files_of(tool), [&](Tool t) { return tool_exists(*context.directory / previous_key(t)); });
}

std::expected<void, std::string> use_previous_tool(Language language, const ToolContext& context,
                                                   Tool tool) {
    if (!context.directory)
        return std::unexpected(text(language, "unable_determine_install_location"));
    const std::filesystem::path& dir = *context.directory;
    const std::vector<Tool> files = files_of(tool);
    const std::string name(files.size() > 1 ? "ffmpeg/ffprobe" : tool_name(tool));
    if (!has_previous_tool(context, tool))
        return std::unexpected(fill_in(tr(language, "no_previous_tool"), {{"tool", name}}));
    ToolRecords records = load_tool_records(dir);
    for (const Tool t : files) {
        const std::string key = tool_file_name(t);
        const std::filesystem::path current = dir / key;
        const std::filesystem::path previous = dir / previous_key(t);
        // The current one waits under a second name, the previous one takes its place, and
        // the current one becomes the previous: each path always holds a whole file.
        std::filesystem::path swap = previous;
        swap += ".swap";
        if (tool_exists(current)) {
            if (auto kept = keep_copy(current, swap); !kept) return std::unexpected(kept.error());
        }
        if (auto moved = replace_file(previous, current); !moved)
            return std::unexpected(moved.error());
        if (tool_exists(swap)) {
            if (auto moved = replace_file(swap, previous); !moved)
                return std::unexpected(moved.error());
        }
        ToolRecord back =
            records.contains(previous_key(t)) ? records[previous_key(t)] : ToolRecord{};
        ToolRecord forth = records.contains(key) ? records[key] : ToolRecord{};
        back.stamp = recorded_stamp(current).value_or(RecordedStamp{});
        forth.stamp = recorded_stamp(previous).value_or(RecordedStamp{});
        records[key] = std::move(back);
        if (tool_exists(previous))
            records[previous_key(t)] = std::move(forth);
        else
            records.erase(previous_key(t));
    }
    (void)save_tool_records(dir, records);
    return {};
}

}  // namespace korvane
