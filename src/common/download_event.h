// Messages from a download job to the window, and the request that goes the other way.
#pragma once

#include <string>
#include <variant>

#include "common/cancel.h"
#include "common/channel.h"

namespace korvane {

struct DownloadEvent {
    struct Log {
        std::string text;  // one line for the log view
    };
    struct Progress {
        float fraction;       // nominally 0..1; the receiver clamps
        std::string text{};   // shown on the bar instead of the percentage when not empty
        std::string speed{};  // as yt-dlp wrote it ("2.10MiB/s"); empty when unknown
        std::string eta{};    // time left as yt-dlp wrote it ("00:15"); empty when unknown
    };
    struct Finished {
        Cancellable<> result;
    };
    std::variant<Log, Progress, Finished> kind;
};

using DownloadEventSender = Sender<DownloadEvent>;
using DownloadEventReceiver = Receiver<DownloadEvent>;

}  // namespace korvane
