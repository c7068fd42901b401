// The download queue: links pasted together become items, each with the settings of the moment
// it was added, its own state, progress and log; queue.json keeps the unfinished ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/activity.h"
#include "common/failure.h"
#include "common/job.h"
#include "download/item_choice.h"
#include "localization/catalogue.h"
#include "yt_dlp/diagnosis.h"

namespace korvane {

struct Settings;

// What the events of a running or ended download told.
struct DownloadReport {
    std::string error;                // yt-dlp's reason from its last error line
    bool format_unavailable = false;  // that reason says no format matched the request
    bool no_audio = false;            // the sound was asked for and the source has none
    bool without_ffmpeg = false;      // it runs without FFmpeg
    ListProgress list;                // of a link to a list
    std::optional<Stage> stage;       // the last stage it reached
    StreamRole role = StreamRole::Whole;
    std::string stage_detail;
    Failure outcome;      // the job's own failure, used when yt-dlp gave no reason
    std::string warning;  // a warning before the error that tells why (a JavaScript runtime)
    Diagnosed diagnosis;  // the error read against the table of known failures, once it failed
};

using ItemId = std::uint64_t;

enum class ItemState { Waiting, Running, Done, AlreadyThere, Failed, Cancelled };

struct QueueItem {
    ItemId id = 0;
    std::string url;
    std::shared_ptr<const Settings> settings;  // as they were when it was added; never null
    ItemChoice choice;                         // what of the link was chosen on its card
    std::string title;                         // yt-dlp's name for it; empty until named
    std::string list_title;  // the list's name, when the link was read as one before
    ItemState state = ItemState::Waiting;
    bool cancelling = false;    // Cancel was asked of it while it ran
    std::uint64_t started = 0;  // when it last started, in the App's count of starts
    std::string file;           // the file yt-dlp made or found last, as it named it
    DownloadReport report;
    Activity activity;  // its bar (its text while yt-dlp itself is fetched) and its log
    // The card's answer about url, kept while it waits: its download may start from it.
    std::shared_ptr<const ProbeAnswer> answer;
    bool awaits_card = false;  // the card's probe of url runs: the item starts once it answers
    // "Retry later": it starts at once and waits until then before yt-dlp runs.
    std::optional<std::chrono::system_clock::time_point> retry_at;
    // A fix sent the user to Options: its Retry takes the cookies and proxy chosen there.
    bool retry_with_options_of_now = false;

    bool finished() const { return state == ItemState::Done || state == ItemState::AlreadyThere; }
    bool ended() const { return state != ItemState::Waiting && state != ItemState::Running; }
};

// The links in a pasted text: separated by white space (one a line, or several on one), blanks
// dropped, each taken out of the quotes a copied path brings.
std::vector<std::string> split_links(std::string_view text);

// Where the item's file is: yt-dlp names it within the item's output folder. Empty when it has
// named none.
std::filesystem::path item_file_path(const QueueItem& item);

// The row's name: the title once yt-dlp has named the file, the URL until then.
std::string_view item_title(const QueueItem& item);

// Takes one of the item's job's events: its log, figures and stage. Finished is left to
// finish_item. Notes go to the log in language.
void apply_to_item(QueueItem& item, JobEvent& event);
// The item's state at its job's end; notes for its log in language.
void finish_item(QueueItem& item, const Cancellable<>& result, Language language);
// The item's failure read against the table of known failures, from its report and settings.
Diagnosed diagnose_item(const QueueItem& item);

// A failed or cancelled item made to wait again, its figures and log from before cleared.
void reset_item(QueueItem& item);

// What the item is doing or how it ended, in language: the status line's words.
std::string item_status(const QueueItem& item, Language language);
// "item 3 of 20" while an item of a list downloads; empty otherwise.
std::string item_list_text(const QueueItem& item, Language language);
// FFmpeg works on the file and yt-dlp tells no progress.
bool item_is_indeterminate(const QueueItem& item);

}  // namespace korvane
