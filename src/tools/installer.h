// The "Install/update tools" run: every tool fetched again, each step reported as a line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "localization/catalogue.h"
#include "tools/tool.h"
#include "tools/tool_context.h"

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
    Tool tool = Tool::YtDlp;   // yt-dlp, Deno or FFmpeg
    bool was_present = false;  // an update; otherwise an install
    std::string failure;       // empty when the tool was installed or updated
    bool operator==(const ToolStep&) const = default;
};

// What a run did, step by step in the order they ran. A failed install ends the run, so its
// step is the last; a failed update is a step like any other and the run goes on.
struct InstallSummary {
    std::vector<ToolStep> steps;
    bool complete() const;  // every step installed or updated its tool
    bool operator==(const InstallSummary&) const = default;
};

// Installs what is missing and updates what is present: yt-dlp, Deno, then FFmpeg with
// ffprobe (only those that only lists, when it lists any), reporting each line through watch as
// it goes. Returns what each step did; or Cancelled; or the text that kept the run from
// starting (the tool folder is unknown).
Cancellable<InstallSummary> install_tools_watched(Language language, const ToolContext& context,
                                                  const InstallWatch& watch,
                                                  std::span<const Tool> only = {});

// The status line at a run's end: complete; "Updated 2 of 3 tools; failed:" with the failures;
// failed, with them, when nothing was updated or an install failed; cancelled.
std::string install_status_text(Language language, const Cancellable<InstallSummary>& outcome);

// What the progress bar shows while a tool downloads: "Deno 12.3/41.0 MiB", or
// "Deno 12.3 MiB" when the size is not announced.
std::string transfer_text(Tool tool, std::uint64_t received, std::optional<std::uint64_t> total);
// The bar's fraction for the same: 0 while the size is unknown.
float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace korvane
