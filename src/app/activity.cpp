/*
 * Keeps a log's text, tally and line kinds in step, and moves a job's events into the bar and log
 * that show it.
 */
#include "app/activity.h"

#include <algorithm>
#include <cmath>

#include "app/log_kinds.h"

namespace korvane {

void Log::append(std::string_view line, LineKind kind, Language language) {
    // follow_log needs the log as it was before this line, so both values are taken before
    // append_bounded changes text and tally.
    const bool was_empty = text.empty();
    const LogTally before = tally;
    append_bounded(text, tally, line, language);
    follow_log(kinds, line, kind, was_empty, before, tally);
}

void Log::clear() {
    text.clear();
    tally = {};
    kinds.clear();
}

void Activity::clear_figures() {
    speed.clear();
    eta.clear();
    bar_text.clear();
}

bool apply_to_activity(Activity& activity, JobEvent& event, Language language) {
    if (auto* line = std::get_if<JobEvent::Log>(&event.kind)) {
        activity.log.append(line->text, line->kind, language);
        return true;
    }
    if (auto* progress = std::get_if<JobEvent::Progress>(&event.kind)) {
        // std::clamp lets NaN through, so NaN becomes 0 first; 1.2 becomes 1.
        activity.progress =
            std::isnan(progress->fraction) ? 0.0f : std::clamp(progress->fraction, 0.0f, 1.0f);
        activity.bar_text = std::move(progress->text);
        activity.speed = std::move(progress->speed);
        activity.eta = std::move(progress->eta);
        return true;
    }
    return false;
}

}  // namespace korvane
