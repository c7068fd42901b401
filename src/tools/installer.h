// The "Install/update tools" run: every tool fetched again, each step reported as a line.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "localization/catalogue.h"
#include "tools/tool_context.h"

namespace korvane {

// Installs what is missing and updates what is present: yt-dlp, Deno, then FFmpeg with
// ffprobe. Returns the report lines in language, or the one text that ended the run (a
// failed install does; a failed update is a line and the run goes on).
std::expected<std::vector<std::string>, std::string> install_all_tools(
    Language language, const ToolContext& context = {});

}  // namespace korvane
