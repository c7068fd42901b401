// What a job shows, the same for a queue item and the tool install: its bar (progress, speed,
// time left, a text of its own) and its bounded log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/log_lines.h"
#include "common/job.h"
#include "localization/catalogue.h"

namespace korvane {

// A log: its newest lines within LogBounds, what is known of them, how each one is shown.
struct Log {
    std::string text;
    LogTally tally;               // lines of text, and how many earlier ones were dropped
    std::vector<LineKind> kinds;  // how each line of text is shown

    // The next line, one line feed after the one before; the oldest lines go past the bounds
    // (the note that says so in language).
    void append(std::string_view line, LineKind kind, Language language);
    bool empty() const { return text.empty(); }
    void clear();
};

struct Activity {
    float progress = 0.0f;  // 0..1
    std::string speed;      // as the job wrote them; empty when unknown
    std::string eta;
    std::string bar_text;  // shown on the bar instead of the figures; empty: the figures
    Log log;

    // Speed, time left and the bar's text, which only a running job has.
    void clear_figures();
};

// Takes the events every job's activity shows: a log line (notes in language) and progress.
// Whether event was one of them.
bool apply_to_activity(Activity& activity, JobEvent& event, Language language);

}  // namespace korvane
