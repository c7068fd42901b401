// Messages from a download job to the window, and the request that goes the other way.
#pragma once

#include <expected>
#include <string>
#include <variant>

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
        std::expected<void, std::string> result;  // the error "Cancelled" marks a cancelled job
    };
    std::variant<Log, Progress, Finished> kind;
};

// The outcome text of a job that stopped because it was asked to.
inline constexpr std::string_view kCancelledOutcome = "Cancelled";

// A cancel request carries no data; its arrival is the request.
struct CancelRequest {};

using DownloadEventSender = Sender<DownloadEvent>;
using DownloadEventReceiver = Receiver<DownloadEvent>;
using CancelSender = Sender<CancelRequest>;
using CancelReceiver = Receiver<CancelRequest>;

}  // namespace korvane
