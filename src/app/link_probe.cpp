/*
 * Runs a probe and a thumbnail fetch as jobs for the link in the URL field, and turns what they
 * send into a card, a picture and a quality list. poll_link_probe drives it: a changed field
 * resets the state, the jobs' events are taken, items that waited are released, and only then is a
 * new probe or fetch started. Results go into maps by URL, so a link already answered needs no
 * second probe. Downloads share the work through hand_card_to_download, which gives an item the
 * kept answer, makes it wait for the probe, or stops the probe.
 */
#include "app/link_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "app/app.h"
#include "app/queue.h"
#include "common/text.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "download/probe_sizes.h"
#include "platform/https.h"
#include "tools/locations.h"
#include "tools/tool.h"
#include "yt_dlp/probe.h"

namespace korvane {

namespace {

// Keeps answer for its link, the oldest going past kKeptAnswersBytes (the newest stays).
void keep_answer(LinkProbe& probe, std::shared_ptr<const ProbeAnswer> answer) {
    // Copied first because the pointer is moved into the map on the next line, while the loop
    // still needs the time to tell older answers from this one.
    const auto asked = answer->asked;
    probe.answers[answer->url] = std::move(answer);
    for (;;) {
        std::size_t bytes = 0;
        auto oldest = probe.answers.end();
        for (auto it = probe.answers.begin(); it != probe.answers.end(); ++it) {
            bytes += it->second->info_json.size();
            if (it->second->asked < asked &&
                (oldest == probe.answers.end() || it->second->asked < oldest->second->asked))
                oldest = it;
        }
        // With the limit at 64 MiB, answers of 30, 30 and 10 MiB come to 70: the oldest goes, the
        // next round counts 40 and returns. Without an older answer to drop the loop ends whatever
        // the sum, so one huge answer cannot keep it going.
        if (bytes <= kKeptAnswersBytes || oldest == probe.answers.end()) return;
        probe.answers.erase(oldest);
    }
}

// The items that waited for the probe of url start now, from its answer when it gave one.
void release_card_waiters(std::vector<QueueItem>& queue, const LinkProbe& probe,
                          std::string_view url, std::chrono::steady_clock::time_point now) {
    for (QueueItem& item : queue) {
        if (!item.awaits_card || item.url != url) continue;
        // The flag is cleared whatever the item's state, but only one still Waiting is given an
        // answer. That answer is null when no recent one is kept, and the item then has to read
        // the page.
        item.awaits_card = false;
        if (item.state == ItemState::Waiting) item.answer = fresh_answer(probe, url, now);
    }
}

// The probe's events: its result comes before its end.
void take_probe_events(App& app, LinkProbe& probe) {
    if (!probe.job) return;
    take_job_events(*probe.job, SIZE_MAX, [&](JobEvent& event) {
        if (auto* probed = std::get_if<JobEvent::Probed>(&event.kind)) {
            // Held apart from probe.result until Finished arrives, so a job that sends a result
            // and then fails does not count as Done.
            probe.received = std::move(probed->result);
            probe.received_answer = std::move(probed->answer);
            return true;
        }
        auto* finished = std::get_if<JobEvent::Finished>(&event.kind);
        if (!finished) return true;
        const Cancellable<> result = std::move(finished->result);
        probe.job.reset();
        if (result && probe.received) {
            probe.result = std::move(probe.received);
            // The cache shares the object with probe.result, so coming back to this link later
            // brings back the same pointer.
            probe.cache[probe.url] = probe.result;
            probe.status = ProbeStatus::Done;
            if (probe.received_answer && probe.received_answer->url == probe.url)
                keep_answer(probe, std::move(probe.received_answer));
            // formats holds only what was read: with 2000 read and 500 left out, the log line gets
            // 2500 as count and 2000 as read.
            if (const std::size_t left_out = probe.result->formats_left_out)
                app.append_to_shown_log(
                    fill_in(tr(app.settings().language, "probe_formats_capped"),
                            {{"count", std::to_string(probe.result->formats.size() + left_out)},
                             {"read", std::to_string(probe.result->formats.size())}}));
        } else {
            probe.status = ProbeStatus::Failed;
            // A job that ended well without sending a result has its own code. A Failure is kept
            // as it came, to be worded when shown; any other error is turned into text here.
            if (result)
                probe.error = {FailureCode::ProbeToldNothing};
            else if (const auto* failure = std::get_if<Failure>(&result.error()))
                probe.error = *failure;
            else
                probe.error = {FailureCode::Text, {}, error_text(result.error())};
        }
        return false;
    });
}

// The fetch's end: the bytes kept for the picture's URL, or nothing usable.
void take_thumbnail_events(LinkProbe& probe) {
    if (!probe.thumbnail_job) return;
    take_job_events(*probe.thumbnail_job, SIZE_MAX, [&](JobEvent& event) {
        auto* finished = std::get_if<JobEvent::Finished>(&event.kind);
        if (!finished) return true;
        // True says only that the job ended without an error. Bytes that did not decode leave the
        // slot null, so null is what gets stored for them.
        const bool fetched = finished->result.has_value();
        probe.thumbnail_job.reset();
        // Failure makes an entry too, which keeps fetch_thumbnail from asking for the same URL
        // again at the next poll.
        probe.thumbnails[probe.thumbnail_url] =
            fetched ? std::move(*probe.thumbnail_image) : nullptr;
        return false;
    });
}

// Only over HTTPS, the program's own client; the picture is a nicety, so a failure is silent.
void fetch_thumbnail(LinkProbe& probe, const AppServices& services) {
    if (probe.status != ProbeStatus::Done || probe.thumbnail_job) return;
    const std::string& url = probe.result->thumbnail;
    if (url.empty() || probe.thumbnails.contains(url)) return;
    if (!url.starts_with("https://")) {
        probe.thumbnails[url] = nullptr;
        return;
    }
    // A slot shared by the job and the probe: the job fills the inner pointer, and
    // take_thumbnail_events reads it only after the job's Finished event. Sharing the outer
    // pointer keeps the slot alive for a job that still runs after the probe has let go of it.
    auto image = std::make_shared<std::shared_ptr<const ThumbnailImage>>();
    HttpsGet get{.url = url,
                 .limits = {.timeout = std::chrono::seconds(15),
                            .stall_limit = std::chrono::seconds(15),
                            .max_body = kThumbnailLimit,
                            .deadline = services.thumbnail_deadline},
                 .ca_file = services.tools.sources.ca_file,
                 .cancelled = {},
                 .progress = {},
                 .proxy = {}};
    auto started =
        start_job_of(services, {JobKind::Thumbnail, url},
                     [get = std::move(get), image](std::stop_token stop,
                                                   JobEventSender&) mutable -> Cancellable<> {
                         // The reference to stop is good for as long as this body runs, and
                         // https_get is called within it.
                         get.cancelled = [&stop] { return stop.stop_requested(); };
                         auto fetched = https_get(get);
                         if (!fetched) return std::unexpected(std::move(fetched.error()));
                         // Decoded here, off the window's thread; what is not a picture is not
                         // shown.
                         auto decoded = decode_thumbnail(*fetched);
                         if (decoded)
                             *image = std::make_shared<const ThumbnailImage>(std::move(*decoded));
                         return {};
                     });
    // Nothing is recorded when the job could not start, so a later poll tries again.
    if (!started) return;
    probe.thumbnail_job.emplace(std::move(*started));
    probe.thumbnail_url = url;
    probe.thumbnail_image = std::move(image);
}

void start_probe(LinkProbe& probe, const AppServices& services,
                 std::chrono::steady_clock::time_point now) {
    // A missing yt-dlp is fetched by a download, never for a probe.
    const auto program = tool_path(services.tools, Tool::YtDlp);
    if (!program || !tool_exists(*program)) {
        // poll_link_probe starts a probe only from Waiting, so None here, like Failed below, keeps
        // it from trying again at each poll.
        probe.status = ProbeStatus::None;
        return;
    }
    ProbeRequest request{
        .yt_dlp = *program, .ffmpeg_directory = ffmpeg_directory(services.tools), .url = probe.url};
    auto started =
        start_job_of(services, {JobKind::Probe, probe.url}, probe_job_body(std::move(request)));
    if (!started) {
        probe.status = ProbeStatus::Failed;
        probe.error = {FailureCode::Text, {}, started.error()};
        return;
    }
    probe.job.emplace(std::move(*started));
    probe.status = ProbeStatus::Running;
    probe.started_at = now;
}

// A download of the link that is to start or is reading its page: a probe now would read the
// same page at the same moment.
bool download_reads_page(const App& app, std::string_view url) {
    return std::ranges::any_of(app.queue(), [url](const QueueItem& item) {
        if (item.url != url) return false;
        // An item that awaits the card is not about to read the page, so it does not hold the
        // probe back.
        if (item.state == ItemState::Waiting) return !item.awaits_card;
        // A running item that has reported no stage yet counts as reading, since it may be just
        // about to. Once it reports a later stage, the page is free for a probe.
        return item.state == ItemState::Running &&
               (!item.report.stage || *item.report.stage == Stage::ReadingPage ||
                *item.report.stage == Stage::FetchingYtDlp);
    });
}

std::string option_label(const QualityOption& option, Language language, bool without_ffmpeg) {
    std::string label = quality_label(language, option.quality);
    if (option.kbit_s) label += " · " + std::to_string(*option.kbit_s) + " kbps";
    if (option.size) label += " · " + size_text(*option.size);
    if (without_ffmpeg && option.needs_ffmpeg)
        label += " · " + std::string(tr(language, "quality_needs_ffmpeg"));
    return label;
}

std::optional<QualityMenu> make_quality_menu(const App& app) {
    const LinkProbe& probe = app.link_probe();
    if (probe.status != ProbeStatus::Done || !probe.result || probe.result->is_list)
        return std::nullopt;
    const std::string& format = app.settings().video_format;
    const bool sound_alone = is_audio_format(format);
    // Nothing known of the heights (or of the sound): the fixed list says as much.
    if (!sound_alone && offered_heights(*probe.result).empty()) return std::nullopt;
    const auto options = quality_options(*probe.result, format);
    // For sound, a list in which no entry has a bitrate or a size would tell no more than the
    // fixed one.
    if (sound_alone &&
        std::ranges::none_of(options, [](const QualityOption& o) { return o.kbit_s || o.size; }))
        return std::nullopt;

    QualityMenu menu;
    const Language language = app.settings().language;
    const bool without_ffmpeg = app.tool_missing(Tool::Ffmpeg);
    for (const QualityOption& option : options)
        menu.entries.push_back({option.quality, option_label(option, language, without_ffmpeg)});
    // Gives the list's own label, with its figures, when the quality is among the entries, else
    // the bare name.
    const auto label_of = [&menu, language](std::string_view quality) -> std::string {
        for (const QualityEntry& entry : menu.entries)
            if (entry.quality == quality) return entry.label;
        return quality_label(language, quality);
    };
    const std::string& stored = app.settings().video_quality;
    // Heights mean nothing for sound, so a stored height such as 1080p shows as best; only worst
    // keeps its meaning.
    if (sound_alone) {
        menu.face = label_of(stored == "worst" ? "worst" : "best");
    } else if (const auto lands = landing_quality(*probe.result, stored)) {
        menu.face = fill_in(tr(app.settings().language, "quality_instead"),
                            {{"quality", label_of(*lands)}, {"stored", stored}});
    } else {
        menu.face = label_of(stored);
    }
    return menu;
}

}  // namespace

// Leaves probe.status alone, so the caller must set it: a Running status without a job would never
// end.
void stop_link_probe(LinkProbe& probe) {
    // Their events are of no interest any more.
    for (std::optional<JobHandle>* job : {&probe.job, &probe.thumbnail_job}) {
        if (!*job) continue;
        (*job)->stop.request_stop();
        job->reset();
    }
}

const ThumbnailImage* probed_thumbnail(const App& app) {
    const LinkProbe& probe = app.link_probe();
    // Done is set only together with a result, which is why the result is not tested here. A
    // picture still being fetched and one that could not be had both give nullptr.
    if (probe.status != ProbeStatus::Done || probe.result->thumbnail.empty()) return nullptr;
    const auto found = probe.thumbnails.find(probe.result->thumbnail);
    return found == probe.thumbnails.end() ? nullptr : found->second.get();
}

void poll_link_probe(App& app, std::chrono::steady_clock::time_point now) {
    LinkProbe& probe = app.link_probe_;
    // The field is read again only once it has changed: a paste of many links is split once.
    const bool field_changed = !probe.seen || app.settings().url != probe.field;
    std::string url;
    if (field_changed) {
        probe.field = app.settings().url;
        // One link has a card; a field that holds several (a paste for the queue) has none,
        // rather than a failure for a "link" that is all of them.
        std::vector<std::string> links = split_links(probe.field);
        if (links.size() == 1) url = std::move(links.front());
    }
    bool probe_ended = false;  // items that waited for it may start
    // An edit that leaves the same single link, such as a space added after it, does not disturb
    // the probe or its result.
    if (field_changed && (!probe.seen || url != probe.url)) {
        // Items that waited for the probe stopped here read the page themselves.
        if (probe.job) {
            // Must come before probe.url is overwritten below, as the waiting items are found by
            // the old link.
            release_card_waiters(app.queue_, probe, probe.url, now);
            probe_ended = true;
        }
        stop_link_probe(probe);
        probe.seen = true;
        probe.url = std::move(url);
        // A paste is asked about at once; typing waits for a pause.
        probe.changed_at = probe.pasted ? now - kProbeDelay : now;
        // Setting the time back by the whole delay makes the start condition further down true in
        // this same call: 400 ms after changed_at is then exactly now.
        probe.result.reset();
        probe.received.reset();
        probe.received_answer.reset();
        probe.error = {};
        probe.status = ProbeStatus::Waiting;
        if (probe.url.empty()) {
            probe.status = ProbeStatus::None;
        } else if (const auto hit = probe.cache.find(probe.url); hit != probe.cache.end()) {
            probe.result = hit->second;
            probe.status = ProbeStatus::Done;
        }
    }
    probe.pasted = false;  // a note of the frame it was made in
    // Noted before the events are taken, since a job that was there and is gone afterwards is how
    // the probe's end is told, whether it succeeded or failed.
    const bool was_running = probe.job.has_value();
    take_probe_events(app, probe);
    if (was_running && !probe.job) {
        release_card_waiters(app.queue_, probe, probe.url, now);
        probe_ended = true;
    }
    // Comes before the probe's start below, so that released items which now read the page
    // themselves are seen by download_reads_page.
    if (probe_ended) app.start_waiting_items();
    take_thumbnail_events(probe);
    if (probe.status == ProbeStatus::Waiting && now >= probe.changed_at + kProbeDelay &&
        !download_reads_page(app, probe.url))
        start_probe(probe, app.services_, now);
    // Last, so that a probe that ended in this call has its picture asked for at once.
    fetch_thumbnail(probe, app.services_);
}

// Tests the same conditions as the start in poll_link_probe. A time returned while a download
// holds the probe back would already have passed and would wake the caller for nothing.
std::optional<std::chrono::steady_clock::time_point> link_probe_deadline(const App& app) {
    const LinkProbe& probe = app.link_probe();
    // A probe put off for a download is due again when that download's events come.
    if (probe.status != ProbeStatus::Waiting || download_reads_page(app, probe.url))
        return std::nullopt;
    return probe.changed_at + kProbeDelay;
}

void note_link_pasted(App& app) {
    // Has to be set before the poll that sees the new text, since a poll clears the flag whether
    // or not the field changed.
    app.link_probe_.pasted = true;
}

std::shared_ptr<const ProbeAnswer> fresh_answer(const LinkProbe& probe, std::string_view url,
                                                std::chrono::steady_clock::time_point now) {
    const auto kept = probe.answers.find(std::string(url));
    // An answer exactly kAnswerLifetime old still counts as fresh.
    if (kept == probe.answers.end() || now - kept->second->asked > kAnswerLifetime) return nullptr;
    const auto result = probe.cache.find(std::string(url));
    // Whether the link is a list is known only from the cached result, so an answer without one is
    // not handed out.
    if (result == probe.cache.end() || result->second->is_list) return nullptr;
    return kept->second;
}

void hand_card_to_download(App& app, QueueItem* item, std::chrono::steady_clock::time_point now) {
    LinkProbe& probe = app.link_probe_;
    if (item && item->url == probe.url) {
        if (probe.status == ProbeStatus::Done) {
            // May be null when the card has been up for longer than the answer lives; the download
            // then reads the page itself.
            item->answer = fresh_answer(probe, item->url, now);
            return;
        }
        // A probe 1000 ms old is waited for, one of 999 ms is stopped below. Returning here leaves
        // the job running, and its end releases the item through release_card_waiters.
        if (probe.status == ProbeStatus::Running && probe.job &&
            now - probe.started_at >= kProbeHeadStart) {
            item->awaits_card = true;
            return;
        }
    }
    if (!probe.job) return;
    // The download reads the page itself; the card is asked again once it has.
    stop_link_probe(probe);
    // changed_at stays as it was, so the delay has already passed and poll_link_probe starts the
    // probe again as soon as no download is reading the page.
    if (probe.status == ProbeStatus::Running) probe.status = ProbeStatus::Waiting;
}

const std::optional<QualityMenu>& probed_quality_menu(const App& app) {
    const LinkProbe& probe = app.link_probe();
    QualityMenuMemo& memo = probe.quality_menu;
    // Null unless Done, so leaving that state also counts as a change and the old list is not
    // shown for a new link.
    const std::shared_ptr<const ProbeResult> result =
        probe.status == ProbeStatus::Done ? probe.result : nullptr;
    const bool without_ffmpeg = app.tool_missing(Tool::Ffmpeg);
    // makings tells a memo never filled from one whose fields happen to match their defaults.
    // Results are compared by address, which is enough because the memo holds its own reference.
    if (memo.makings > 0 && memo.result == result && memo.format == app.settings().video_format &&
        memo.quality == app.settings().video_quality && memo.language == app.settings().language &&
        memo.without_ffmpeg == without_ffmpeg)
        return memo.menu;
    memo.without_ffmpeg = without_ffmpeg;
    memo.result = result;
    memo.format = app.settings().video_format;
    memo.quality = app.settings().video_quality;
    memo.language = app.settings().language;
    memo.menu = make_quality_menu(app);
    // Counts makings that gave no list as well, so nullopt is remembered and not worked out anew
    // each frame, and a number in made is not used twice.
    ++memo.makings;
    if (memo.menu) memo.menu->made = memo.makings;
    return memo.menu;
}

std::string quality_label(Language language, std::string_view quality) {
    if (quality == "best") return std::string(tr(language, "quality_best"));
    if (quality == "worst") return std::string(tr(language, "quality_worst"));
    return std::string(quality);
}

std::string duration_text(double seconds) {
    // A figure past any real duration (yt-dlp's answer is range-checked, a caller may not be)
    // would overflow the integer.
    if (!std::isfinite(seconds) || seconds > 1e12) seconds = 0;
    // Rounds to the nearest second before splitting: 59.6 becomes 60 and shows as 1:00, 3725 shows
    // as 1:02:05. A negative figure counts as 0.
    const auto total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace korvane
