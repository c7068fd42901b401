// The "Install/update tools" run: each chosen tool fetched when it is missing or its release
// changed, run before it replaces the old one (which is kept), each step reported as a line.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "localization/catalogue.h"
#include "tools/tool.h"
#include "tools/tool_context.h"
#include "tools/tool_records.h"

namespace korvane {

// How a run reports as it goes and how it is stopped. Everything runs on the run's thread.
struct InstallWatch {
    std::function<void(std::string line)> line;  // each report line, as soon as it is made
    // The download under way: the tool whose release it is (yt-dlp, Deno or FFmpeg), bytes so
    // far and announced size.
    std::function<void(Tool tool, std::uint64_t received, std::optional<std::uint64_t> total)>
        progress;
    // Polled often, also while an archive is taken apart; once true, the run ends with
    // Cancelled and replaces nothing more.
    std::function<bool()> cancelled;
};

// What one tool's step came to. FFmpeg's step brings ffprobe with it.
struct ToolStep {
    Tool tool = Tool::YtDlp;         // yt-dlp, Deno or FFmpeg
    bool was_present = false;        // an update; otherwise an install
    std::optional<Failure> failure;  // none when the tool was installed or updated
    bool up_to_date = false;         // the installed file is the current release: nothing fetched
    bool operator==(const ToolStep&) const = default;
};

// What a run did, step by step in the order they ran. A failed install ends the run, so its
// step is the last; a failed update is a step like any other and the run goes on.
struct InstallSummary {
    std::vector<ToolStep> steps;
    bool complete() const;  // every step installed or updated its tool
    bool operator==(const InstallSummary&) const = default;
};

// The tools a run is for: yt-dlp, Deno and FFmpeg (which brings ffprobe; Tool::Ffprobe means
// the same). Empty: all three. yt-dlp's channel is the context's.
struct InstallChoice {
    std::vector<Tool> tools;
    bool operator==(const InstallChoice&) const = default;
};

// Installs what is missing and updates what is present of the chosen tools, in the order
// yt-dlp, Deno, FFmpeg with ffprobe, reporting each line through watch as it goes. A tool whose
// installed file is the release published now is left as it is. A new file replaces the old
// only once it answers --version; the old one is kept first in the folder "previous" (one
// copy per tool). Returns what each step did; or Cancelled; or the text that kept the run from
// starting (the tool folder is unknown).
Cancellable<InstallSummary> install_tools_watched(Language language, const ToolContext& context,
                                                  const InstallWatch& watch,
                                                  const InstallChoice& choice = {});

// Whether the tool's installed file (FFmpeg: both of the pair) is the release whose asset has
// the SHA-256 published: yt-dlp's file is the asset itself; Deno's and FFmpeg's came out of an
// archive, and their records in tools.json say which, while the files' SHA-256 are the ones
// kept there.
bool is_installed_release(const std::filesystem::path& dir, Tool tool, std::string_view published,
                          const ToolRecords& records);

// Puts the kept previous copy of tool (FFmpeg: the pair) back in its place, and keeps the
// one it replaces as the previous one, so that the step can be undone the same way. Each file
// is replaced atomically. Error: the text for the log and the status.
std::expected<void, std::string> use_previous_tool(Language language, const ToolContext& context,
                                                   Tool tool);
// Whether a previous copy of tool (FFmpeg: both of the pair) is kept.
bool has_previous_tool(const ToolContext& context, Tool tool);

// The status line at a run's end: complete; "Updated 2 of 3 tools; failed:" with the failures;
// failed, with them, when nothing was updated or an install failed; cancelled.
std::string install_status_text(Language language, const Cancellable<InstallSummary>& outcome);
// The same for a run that did not put every tool in place, as a value that is put into words in
// the language of the moment; none for a run that was complete or cancelled.
std::optional<Failure> install_failure(const Cancellable<InstallSummary>& outcome);

// What the progress bar shows while a tool downloads: "Deno 12.3/41.0 MiB", or
// "Deno 12.3 MiB" when the size is not announced.
std::string transfer_text(Tool tool, std::uint64_t received, std::optional<std::uint64_t> total);
// The bar's fraction for the same: 0 while the size is unknown.
float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace korvane
