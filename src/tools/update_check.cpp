/*
 * Compares the checksum each release publishes now with the installed files' records, tool by
 * tool. A failed fetch marks only its own tool, while a cancelled one ends the check and drops the
 * results so far.
 */
#include "tools/update_check.h"

#include "tools/installer.h"
#include "tools/locations.h"

namespace korvane {

Cancellable<std::vector<ToolCheck>> check_tool_updates(Language language,
                                                       const ToolContext& context,
                                                       const FetchWatch& watch) {
    std::vector<ToolCheck> checks;
    if (!context.directory) return std::unexpected(Failure{FailureCode::NoToolFolder});
    const ToolRecords records = load_tool_records(*context.directory);
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg}) {
        ToolCheck& check = checks.emplace_back();
        check.tool = tool;
        // FFmpeg counts as present only with ffprobe beside it, as one release brings both.
        const bool present = tool_exists(*context.directory / tool_file_name(tool)) &&
                             (tool != Tool::Ffmpeg ||
                              tool_exists(*context.directory / tool_file_name(Tool::Ffprobe)));
        if (!present) {
            check.freshness = ToolFreshness::NotInstalled;
            continue;
        }
        auto published = published_checksum(context.source(tool), context, watch);
        // Told apart before other errors, or a cancelled check would go on and show as this tool's
        // failure.
        if (!published && is_cancelled(published.error()))
            return std::unexpected(published.error());
        if (!published) {
            // The freshness keeps its default, Unknown.
            check.failure = error_text(published.error(), language);
            continue;
        }
        check.freshness = is_installed_release(*context.directory, tool, *published, records)
                              ? ToolFreshness::UpToDate
                              : ToolFreshness::UpdateAvailable;
    }
    return checks;
}

}  // namespace korvane
