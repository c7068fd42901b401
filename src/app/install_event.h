// Messages from the tool installer's thread to the window.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "common/cancel.h"
#include "common/channel.h"
#include "localization/catalogue.h"
#include "tools/tool_context.h"

namespace korvane {

struct InstallEvent {
    struct Log {
        std::string text;  // one report line
    };
    struct Progress {
        float fraction;    // of the download under way; 0 when its size is unknown
        std::string text;  // what the bar shows: "Deno 12.3/41.0 MiB"
    };
    struct Finished {
        Cancellable<> result;
    };
    std::variant<Log, Progress, Finished> kind;
};

using InstallEventSender = Sender<InstallEvent>;
using InstallEventReceiver = Receiver<InstallEvent>;

// The installer thread's input.
struct InstallJob {
    InstallEventSender event_sender;
    CancelReceiver cancel_receiver;
    Language language;  // as when the button was pressed: the run's lines stay in it
    ToolContext tools;
};

// The body of the installer's thread: every line and progress step as events, one Finished
// at the end.
void run_install_job(InstallJob job);

}  // namespace korvane
