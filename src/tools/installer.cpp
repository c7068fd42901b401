/*
 * Installs or updates yt-dlp, Deno and the FFmpeg pair one after another, reporting each step as a
 * line in the chosen language. A failed fetch ends the run when the tool was missing, but is only
 * reported when a copy is already there; a cancelled fetch ends it in either case. Run ties the
 * language, context and callbacks together for the helpers. install_all_tools takes the same path
 * while collecting the lines, and the transfer functions turn byte counts into a label and a
 * fraction.
 */
#include "tools/installer.h"

#include <cstdio>

#include "common/paths.h"
#include "tools/locations.h"
#include "tools/release_fetch.h"

namespace korvane {

namespace {

std::string text(Language language, std::string_view key) {
    return std::string(tr(language, key));
}

// One run: its language, where the tools go, and how it reports.
struct Run {
    // Holds references to the caller's context and watch, so a Run must not outlive the call that
    // made it.
    Language language;
    const ToolContext& context;
    const InstallWatch& watch;

    void line(std::string text) const {
        // Callbacks are optional: calling an unset std::function would throw, and
        // install_all_tools sets only this one.
        if (watch.line) watch.line(std::move(text));
    }
    bool cancelled() const { return watch.cancelled && watch.cancelled(); }
    // The fetch's view of the run, with its bytes reported under tool's name.
    FetchWatch fetch_watch(std::string_view tool) const {
        // The progress callback keeps a pointer to this Run and a view of tool, so both must live
        // until the fetch returns. The callers here pass string literals. Without a progress
        // listener the fetch gets no callback.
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

// yt-dlp or Deno: returns the tool's path, or the text ending the run.
Cancellable<std::filesystem::path> install_one(const Run& run, const std::filesystem::path& target,
                                               std::string_view name, std::string_view shown,
                                               Fetch fetch) {
    const Language language = run.language;
    // Asked before the fetch, which itself puts the file there. The answer picks the wording and
    // decides whether a failure ends the run.
    const bool present = tool_exists(target);
    run.line(text(language, present ? "updating_tool" : "installing_tool") + " " +
             std::string(name));
    auto fetched = fetch(target, run.context, run.fetch_watch(shown));
    if (fetched) {
        run.line(text(language, present ? "tool_updated" : "tool_installed") + " " +
                 std::string(name) + ": " + path_to_utf8(*fetched));
        return *fetched;
    }
    // A cancel ends the run whether the tool was there or not.
    if (!present || is_cancelled(fetched.error())) return std::unexpected(fetched.error());
    // Only a failed update gets here. The copy already at target stays in use and its path is
    // returned as a success, so the caller goes on to the next tool.
    run.line(text(language, "tool_update_failed") + " " + std::string(name) + ": " +
             error_text(fetched.error()));
    return target;
}

}  // namespace

Cancellable<> install_tools_watched(Language language, const ToolContext& context,
                                    const InstallWatch& watch) {
    const Run run{language, context, watch};
    const auto stop = [] { return std::unexpected(Cancelled{}); };

    const auto yt_dlp_target = yt_dlp_install_path(context);
    if (!yt_dlp_target) return std::unexpected(text(language, "unable_determine_install_location"));
    auto yt_dlp = install_one(run, *yt_dlp_target, "yt-dlp", "yt-dlp", fetch_yt_dlp);
    if (!yt_dlp) return std::unexpected(yt_dlp.error());
    // Catches a cancel that came too late to stop the fetch, before the next tool is started.
    // FFmpeg has no such check after it, since nothing is left to skip.
    if (run.cancelled()) return stop();

    const auto deno_target = deno_install_path(context);
    if (!deno_target) return std::unexpected(text(language, "unable_determine_install_location"));
    auto deno = install_one(run, *deno_target, "deno", "Deno", fetch_deno);
    if (!deno) return std::unexpected(deno.error());
    if (run.cancelled()) return stop();

    auto dir = tool_directory(context);
    if (!dir) {
        // An operating system error brings its own text; the other kinds are described by the
        // translated message.
        if (dir.error().kind == ExecutableDirError::Kind::OsError)
            return std::unexpected(dir.error().text);
        return std::unexpected(text(language, "unable_determine_executable_dir"));
    }
    std::filesystem::path ffmpeg = ffmpeg_install_path(*dir);
    std::filesystem::path ffprobe = ffprobe_install_path(*dir);
    // The pair counts as present only when both files exist. With ffprobe alone on disk, a failed
    // fetch ends the run, because there is no complete pair to fall back on.
    const bool present = tool_exists(ffmpeg) && tool_exists(ffprobe);
    run.line(text(language, present ? "ffmpeg_ffprobe_updating" : "ffmpeg_ffprobe_installing"));
    if (auto pair = fetch_ffmpeg(*dir, context, run.fetch_watch("FFmpeg"))) {
        const std::string done = text(language, present ? "tool_updated" : "tool_installed");
        // Takes the paths the fetch reports. After a failed update the install paths set above
        // remain, so the closing lines have a path to show either way.
        std::tie(ffmpeg, ffprobe) = *pair;
        run.line(done + " " + path_to_utf8(ffmpeg));
        run.line(done + " " + path_to_utf8(ffprobe));
    } else if (!present || is_cancelled(pair.error())) {
        return std::unexpected(pair.error());
    } else {
        run.line(text(language, "ffmpeg_ffprobe_update_failed") + " " + error_text(pair.error()));
    }

    run.line(text(language, "yt_dlp_path") + " " + path_to_utf8(*yt_dlp));
    run.line(text(language, "deno_path") + " " + path_to_utf8(*deno));
    run.line(text(language, "ffmpeg_path") + " " + path_to_utf8(ffmpeg));
    run.line(text(language, "ffprobe_path") + " " + path_to_utf8(ffprobe));
    return {};
}

// On failure only the error is returned and the lines gathered so far are dropped.
Cancellable<std::vector<std::string>> install_all_tools(Language language,
                                                        const ToolContext& context) {
    std::vector<std::string> lines;
    InstallWatch watch;
    watch.line = [&lines](std::string line) { lines.push_back(std::move(line)); };
    if (auto done = install_tools_watched(language, context, watch); !done)
        return std::unexpected(done.error());
    return lines;
}

std::string transfer_text(std::string_view tool, std::uint64_t received,
                          std::optional<std::uint64_t> total) {
    constexpr double kMiB = 1024.0 * 1024.0;
    // Large enough for any input: the greatest 64-bit count is 17592186044416.0 MiB, 16
    // characters, so two of them with the slash, unit and terminator need 38.
    char amount[64];
    // With yt-dlp, 1572864 bytes of 10485760 read "yt-dlp 1.5/10.0 MiB"; with the total unknown,
    // "yt-dlp 1.5 MiB".
    if (total)
        std::snprintf(amount, sizeof amount, "%.1f/%.1f MiB", static_cast<double>(received) / kMiB,
                      static_cast<double>(*total) / kMiB);
    else
        std::snprintf(amount, sizeof amount, "%.1f MiB", static_cast<double>(received) / kMiB);
    return std::string(tool) + " " + amount;
}

}  // namespace korvane

namespace korvane {

// An unknown or zero total gives 0, which also avoids dividing by zero; 50 of 200 gives 0.25. The
// division is done in double because float cannot hold large byte counts exactly. The result is
// not capped at 1.
float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(*total));
}

}  // namespace korvane
