// How each line of the log is shown (plain, warning, error), kept beside the log's text as it
// grows and as its oldest lines go.
#pragma once

#include <string_view>
#include <vector>

#include "app/log_lines.h"
#include "common/job.h"

namespace korvane {

// After append_bounded added text as kind: kinds follows the log, whose tally was before and
// is now after, and which was empty before when was_empty. Lines that went from the front go
// from kinds too; the note that says so is plain.
void follow_log(std::vector<LineKind>& kinds, std::string_view text, LineKind kind, bool was_empty,
                const LogTally& before, const LogTally& after);

// After drop_oldest_lines took lines from the front of a log whose tally was before and is
// now after: kinds keeps those of the lines that stayed, after the plain note line.
void follow_drop(std::vector<LineKind>& kinds, const LogTally& before, const LogTally& after);

}  // namespace korvane
