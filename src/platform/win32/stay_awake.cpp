// SetThreadExecutionState: the state holds for the thread that set it, the window's, until it
// sets it again.
#include "platform/stay_awake.h"

#include <windows.h>

#include <utility>

#include "platform/os_error.h"

namespace korvane {

struct StayAwake::State {
    std::optional<std::string> error;
};

StayAwake::StayAwake() : state_(std::make_unique<State>()) {}

StayAwake::~StayAwake() {
    hold(false, {});
}

void StayAwake::hold(bool awake, const std::string&) {
    if (awake == wanted_) return;
    wanted_ = awake;
    // The display may go dark; the system may not sleep.
    const EXECUTION_STATE state = awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    if (SetThreadExecutionState(state) == 0 && awake)
        state_->error = os_error_text(static_cast<int>(GetLastError()));
}

std::optional<std::string> StayAwake::take_error() {
    return std::exchange(state_->error, std::nullopt);
}

}  // namespace korvane
