// What korvane knows of the link in the URL field before anything is downloaded: a probe
// started shortly after the last change, never for each keystroke, its results kept by URL
// for the program's run, and the quality list made from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/thumbnail_image.h"
#include "common/job.h"
#include "common/probe_result.h"
#include "localization/catalogue.h"

namespace korvane {

class App;
struct QueueItem;

// How long the link must stay unchanged before it is probed; a paste is probed at once.
inline constexpr std::chrono::milliseconds kProbeDelay{400};
// A probe that has run this long has got past yt-dlp's own start: a download pressed for its
// link waits for its answer, which comes sooner than a page read anew. One pressed earlier stops
// it and reads the page itself.
inline constexpr std::chrono::milliseconds kProbeHeadStart{1000};
// The most bytes of yt-dlp's whole answers kept for downloads to start from (the newest is
// always kept); they serve for kAnswerLifetime only.
inline constexpr std::size_t kKeptAnswersBytes = std::size_t{64} << 20;

enum class ProbeStatus {
    None,     // no link, or no yt-dlp to ask yet
    Waiting,  // the link changed; probed once kProbeDelay has passed
    Running,
    Done,
    Failed,
};

// One entry of the quality list: what config.json keeps, and what the list shows.
struct QualityEntry {
    std::string quality;
    std::string label;  // "1080p · 48 MB", "720p · ~21 MB", "best · 129 kbps · 1.6 MB"
};

struct QualityMenu {
    std::vector<QualityEntry> entries;
    std::string face;  // the stored quality's entry, or where it lands when the link lacks it
    // Which making of the list this is: what the window derives from the entries (their
    // widest label) is kept until it changes.
    std::uint64_t made = 0;
};

// The quality list as last made and what it was made from: it is made again only when one of
// them changes, never for a frame, since a link can offer thousands of formats.
struct QualityMenuMemo {
    std::shared_ptr<const ProbeResult> result;  // held, so that its address is not reused
    std::string format;
    std::string quality;
    Language language = Language::English;
    bool without_ffmpeg = false;  // qualities that need it are marked
    std::optional<QualityMenu> menu;
    std::uint64_t makings = 0;
};

// A thumbnail larger than this is not fetched.
inline constexpr std::uint64_t kThumbnailLimit = std::uint64_t{4} << 20;
// Nor one that takes longer than this in all, however it keeps moving.
inline constexpr std::chrono::milliseconds kThumbnailDeadline{20'000};

struct LinkProbe {
    std::string field;  // the URL field as last read
    std::string url;    // the one link in it that the state is about; empty for none or several
    std::chrono::steady_clock::time_point changed_at;
    bool seen = false;  // whether url has been taken from the field at all
    ProbeStatus status = ProbeStatus::None;
    std::optional<JobHandle> job;                 // the probe of url under way
    std::shared_ptr<const ProbeResult> result;    // of url, when Done
    Failure error;                                // of url, when Failed; words where shown
    std::shared_ptr<const ProbeResult> received;  // sent by the job, taken at its end
    // Results by URL for the program's run; failures are not kept, so a link is asked again.
    std::map<std::string, std::shared_ptr<const ProbeResult>> cache;
    std::chrono::steady_clock::time_point started_at;  // of the probe under way
    bool pasted = false;  // the field's next change came in one paste: it is probed at once
    // yt-dlp's whole answers by URL, for a download to start from (see kKeptAnswersBytes).
    std::shared_ptr<const ProbeAnswer> received_answer;
    std::map<std::string, std::shared_ptr<const ProbeAnswer>> answers;

    // The picture of the probed video: fetched over HTTPS and decoded by a job, kept by its
    // URL for the run (nullptr when it could not be had: too large, too slow, not there, not
    // https, not a picture).
    std::optional<JobHandle> thumbnail_job;
    std::string thumbnail_url;  // what thumbnail_job fetches
    std::shared_ptr<std::shared_ptr<const ThumbnailImage>> thumbnail_image;  // set by the job
    std::map<std::string, std::shared_ptr<const ThumbnailImage>> thumbnails;

    // Made by probed_quality_menu, which the window asks every frame.
    mutable QualityMenuMemo quality_menu;
};

// A frame step: notices a change of the link (the running probe is cancelled, a cached result
// shown at once), takes the probe's events, and starts the probe once the link has stayed
// unchanged for kProbeDelay. Never touches the download.
void poll_link_probe(App& app,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// When poll_link_probe has work to do without any event: the waiting probe's start.
std::optional<std::chrono::steady_clock::time_point> link_probe_deadline(const App& app);

// Stops the running probe, if any; its thread ends yt-dlp by itself.
void stop_link_probe(LinkProbe& probe);

// The window's note that the URL field's coming change is a paste: its link is asked at once.
void note_link_pasted(App& app);

// Download was pressed, item being the new item of a single link (null for several). Its card's
// fresh answer goes with it; while its probe runs, the item waits for the answer when the probe
// is past kProbeHeadStart, else the probe stops. The probe and the download never read the page
// at the same moment: a card asked for later waits while a download of its link reads it.
void hand_card_to_download(App& app, QueueItem* item, std::chrono::steady_clock::time_point now);

// The answer kept for url, when it is fresh (within kAnswerLifetime at now) and not of a list;
// yt-dlp cannot start from a list's answer without reading the list again.
std::shared_ptr<const ProbeAnswer> fresh_answer(const LinkProbe& probe, std::string_view url,
                                                std::chrono::steady_clock::time_point now);

// The probed video's picture, once fetched and decoded; nullptr while there is none.
const ThumbnailImage* probed_thumbnail(const App& app);

// The quality list from the link's probe for the chosen format; nullopt without a finished
// probe (the list is then the fixed one). Made once for each probe answer, format, stored
// quality and language; the same list for every frame between.
const std::optional<QualityMenu>& probed_quality_menu(const App& app);

// A quality as the lists show it: "best" and "worst" in language, a height as it is.
std::string quality_label(Language language, std::string_view quality);

// The duration as the card shows it: "3:05", "1:02:03".
std::string duration_text(double seconds);

}  // namespace korvane
