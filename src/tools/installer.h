// The "Install/update tools" run: every tool fetched again, each step reported as a line.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancel.h"
#include "localization/catalogue.h"
#include "tools/tool_context.h"

namespace korvane {

// How a run reports as it goes and how it is stopped. Everything runs on the run's thread.
struct InstallWatch {
    std::function<void(std::string line)> line;  // each report line, as soon as it is made
    // The download under way: its tool ("yt-dlp", "Deno", "FFmpeg"), bytes so far and
    // announced size.
    std::function<void(std::string_view tool, std::uint64_t received,
                       std::optional<std::uint64_t> total)>
        progress;
    // Polled often; once true, the run ends with Cancelled and replaces nothing more.
    std::function<bool()> cancelled;
};

// Installs what is missing and updates what is present: yt-dlp, Deno, then FFmpeg with
// ffprobe, reporting each line through watch as it goes. Returns the one text that ended the
// run (a failed install does; a failed update is a line and the run goes on), or
// Cancelled when it was cancelled.
Cancellable<> install_tools_watched(Language language, const ToolContext& context,
                                    const InstallWatch& watch);

// The same run, unwatched: the report lines, or the text that ended it.
Cancellable<std::vector<std::string>> install_all_tools(Language language,
                                                        const ToolContext& context = {});

// What the progress bar shows while a tool downloads: "Deno 12.3/41.0 MiB", or
// "Deno 12.3 MiB" when the size is not announced.
std::string transfer_text(std::string_view tool, std::uint64_t received,
                          std::optional<std::uint64_t> total);
// The bar's fraction for the same: 0 while the size is unknown.
float transfer_fraction(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace korvane
