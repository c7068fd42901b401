// The queue's progress as one figure for the window's taskbar button, and how often the
// button is told.
#pragma once

#include <chrono>
#include <vector>

#include "app/queue.h"
#include "platform/taskbar_progress.h"

namespace korvane {

// The button is told a new figure at most this often; a change of state at once.
inline constexpr std::chrono::milliseconds kTaskbarInterval{250};

// Over the running items, each counted alike (an item of a list by the items it has done):
// how far they have come together; moving without a figure when FFmpeg works on each; none
// when nothing runs.
TaskbarProgress queue_progress(const std::vector<QueueItem>& queue);

// Whether next should be shown, shown having been shown since ago.
bool taskbar_update_due(const TaskbarProgress& shown, const TaskbarProgress& next,
                        std::chrono::steady_clock::duration since);

}  // namespace korvane
