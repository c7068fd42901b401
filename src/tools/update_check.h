// The daily look for new tool releases: only the small checksum files are fetched, and compared
// with what is installed. Nothing is downloaded or replaced.
#pragma once

#include <string>
#include <vector>

#include "common/cancel.h"
#include "tools/release_fetch.h"
#include "tools/tool.h"
#include "tools/tool_context.h"

namespace korvane {

enum class ToolFreshness : std::uint8_t {
    UpToDate,         // the installed file is the release published now
    UpdateAvailable,  // another release is published (or the channel changed)
    NotInstalled,     // nothing to compare: the tool is missing
    Unknown,          // its checksum could not be had; failure says why
};

struct ToolCheck {
    Tool tool = Tool::YtDlp;  // yt-dlp, Deno or FFmpeg (with ffprobe)
    ToolFreshness freshness = ToolFreshness::Unknown;
    std::string failure;  // of Unknown, in the language of the check
    bool operator==(const ToolCheck&) const = default;
};

// yt-dlp (on the context's channel), Deno and FFmpeg, in that order; Cancelled when watch says
// so.
Cancellable<std::vector<ToolCheck>> check_tool_updates(Language language,
                                                       const ToolContext& context,
                                                       const FetchWatch& watch = {});

}  // namespace korvane
