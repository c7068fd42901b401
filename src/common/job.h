// One kind of background work: a download, the tool install, a probe of a link. Each runs on a
// thread of its own, tells the window what happens through one event type and is stopped with
// a stop token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "common/cancel.h"
#include "common/channel.h"

namespace korvane {

enum class JobKind { Download, Install, Probe, Thumbnail, Tools };  // Tools: versions, update check

struct ProbeResult;  // common/probe_result.h
struct ProbeAnswer;  // common/probe_result.h

// What a download is doing, as the status line names it.
enum class Stage {
    FetchingYtDlp,      // yt-dlp is missing and comes first
    ReadingPage,        // yt-dlp reads the page and its formats
    Downloading,        // bytes arrive; the file's role (video, audio) when known
    Merging,            // FFmpeg joins video and audio
    Converting,         // FFmpeg remuxes or re-encodes into the chosen container
    AlreadyDownloaded,  // the file was in the folder already: nothing was fetched
    SoundOnly,          // the end: a video container that holds sound alone, as the source has
    WaitingToRetry,     // "Retry later": waiting for the time before yt-dlp runs
    FetchingFfmpeg,     // FFmpeg is missing, the format needs it, and it comes with yt-dlp
};

// What part of the file bytes arrive for, where yt-dlp fetches video and audio apart.
enum class StreamRole { Whole, Video, Audio };

// How a log line is shown.
enum class LineKind { Plain, Warning, Error };

// Where a link to a list has got to: the innermost list's item under way, and the videos of
// every list so far (lists within lists count as the videos they hold).
struct ListProgress {
    std::uint32_t item = 0;   // from 1
    std::uint32_t count = 0;  // items of the innermost list
    std::uint32_t videos = 0;
    std::uint32_t failed = 0;
    std::uint32_t recorded = 0;  // items in yt-dlp's download archive already: not fetched

    bool is_list() const { return count > 0 || videos > 0 || recorded > 0; }
    std::uint32_t completed() const { return videos > failed ? videos - failed : 0; }
    bool operator==(const ListProgress&) const = default;
};

struct JobEvent {
    struct Log {
        std::string text;  // one line for the log view
        LineKind kind = LineKind::Plain;
    };
    struct Progress {
        float fraction;       // nominally 0..1; the receiver clamps
        std::string text{};   // shown on the bar instead of the percentage when not empty
        std::string speed{};  // as yt-dlp wrote it ("2.10MiB/s"); empty when unknown
        std::string eta{};    // time left as yt-dlp wrote it ("00:15"); empty when unknown
    };
    struct StageChanged {
        Stage stage;
        StreamRole role = StreamRole::Whole;  // of Downloading
        std::string detail{};  // the container converted to, or the file already there
        std::string file{};    // the file this stage writes, as yt-dlp named it; empty: unnamed
        std::string title{};   // the title of what is fetched, one line; empty: not known
    };
    // Where an item ended up after every step, as yt-dlp named the file.
    struct Landed {
        std::string file;
        std::string title;  // one line; empty: not known
    };
    // A link to a list: an item started, or failed, or a list ended.
    struct ListChanged {
        ListProgress list;
        bool new_item = false;
    };
    // yt-dlp reported an error (on stderr); it stands for a failed item of a list.
    struct Failure {
        std::string reason;               // yt-dlp's own words, without its advice
        bool format_unavailable = false;  // no format matched the request
        bool no_audio = false;            // the sound was asked for and the file has none
        std::string warning{};  // a warning before it that tells why (a JavaScript runtime)
    };
    struct Finished {
        Cancellable<> result;
    };
    // What yt-dlp told about a link; sent once, before Finished, by a probe that succeeded.
    struct Probed {
        std::shared_ptr<const ProbeResult> result;
        std::shared_ptr<const ProbeAnswer> answer{};  // the same answer whole, for a download
    };
    std::variant<Log, Progress, StageChanged, Landed, ListChanged, Failure, Finished, Probed> kind;
};

using JobEventSender = Sender<JobEvent>;
using JobEventReceiver = Receiver<JobEvent>;

// The work itself: runs to its end or until stop is requested, sending what happens. Its
// result becomes the job's one Finished event.
using JobBody = std::function<Cancellable<>(std::stop_token stop, JobEventSender& events)>;

// The window's end of a running job.
struct JobHandle {
    JobKind kind;
    JobEventReceiver events;
    std::stop_source stop;  // a request stays requested: whoever polls first cannot consume it
};

// The one drain of every job: takes at most limit of its waiting events, in order, handing each
// to take, which says whether to go on (false once the job has ended: its handle may be gone).
// Whether events were left waiting past limit.
template <class Take>
bool take_job_events(JobHandle& job, std::size_t limit, Take&& take) {
    job.events.rearm_wake();
    for (std::size_t taken = 0;; ++taken) {
        if (taken == limit) return true;
        auto event = job.events.try_recv();
        if (!event) return false;  // nothing waiting, or every sender gone: the job stays
        if (!take(*event)) return false;
    }
}

// Starts body on a thread of its own, which ends with one Finished event. wake is called when
// events arrive after the receiver last re-armed it. Error: the thread could not be started.
std::expected<JobHandle, std::string> start_job(JobKind kind, JobBody body,
                                                std::function<void()> wake);

}  // namespace korvane
