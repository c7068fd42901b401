#include "app/queue.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <type_traits>

#include "app/log_kinds.h"
#include "app/settings.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/os_error.h"
#include "platform/user_folders.h"
#include "settings/config.h"
#include "yt_dlp/error_line.h"

namespace korvane {

namespace {

using json = nlohmann::json;

// The file yt-dlp named, and the title its reports gave (one line), for the row.
void name_file(QueueItem& item, std::string_view path, std::string_view title) {
    if (!path.empty()) item.file = std::string(path);
    // A list's row keeps the list's name, not that of the item it is at.
    if (!title.empty() && !item.report.list.is_list()) item.title = std::string(title);
}

// The reason a failed item gives: what the table of known failures says of yt-dlp's reason (in
// plain words, or yt-dlp's own framed), or the job's own.
std::string failure_reason(const QueueItem& item, Language language) {
    const DownloadReport& report = item.report;
    if (report.no_audio) return std::string(tr(language, "source_has_no_sound"));
    if (report.error.empty())
        return without_os_error_numbers(failure_text(language, report.outcome));
    // An item read back from queue.json was diagnosed by none of this run.
    const bool diagnosed = report.diagnosis != Diagnosed{};
    return without_os_error_numbers(
        diagnosis_text(language, diagnosed ? report.diagnosis : diagnose_item(item)));
}

// The local time of day as hours and minutes, on the window's thread.
std::string clock_text(std::chrono::system_clock::time_point at) {
    const std::time_t time = std::chrono::system_clock::to_time_t(at);
    const std::tm* local = std::localtime(&time);
    char text[16] = "";
    if (local) std::strftime(text, sizeof text, "%H:%M", local);
    return text;
}

std::string stage_text(const QueueItem& item, Language language) {
    const DownloadReport& report = item.report;
    if (!report.stage) return std::string(tr(language, "preparing_download"));
    switch (*report.stage) {
        case Stage::WaitingToRetry:
            return fill_in(tr(language, "retry_waiting_until"),
                           {{"time", item.retry_at ? clock_text(*item.retry_at) : std::string()}});
        case Stage::FetchingYtDlp:
            return std::string(tr(language, "stage_fetching_yt_dlp"));
        case Stage::FetchingFfmpeg:
            return std::string(tr(language, "stage_fetching_ffmpeg"));
        case Stage::ReadingPage:
            return std::string(tr(language, "stage_reading_page"));
        case Stage::Downloading:
            return std::string(
                tr(language, report.role == StreamRole::Video   ? "stage_downloading_video"
                             : report.role == StreamRole::Audio ? "stage_downloading_audio"
                                                                : "stage_downloading"));
        case Stage::Merging:
            return std::string(tr(language, "stage_merging"));
        case Stage::Converting:
            return fill_in(tr(language, "stage_converting"), {{"format", report.stage_detail}});
        case Stage::AlreadyDownloaded:
            return fill_in(tr(language, "already_in_folder"),
                           {{"file", path_to_utf8(utf8_to_path(report.stage_detail).filename())}});
        case Stage::SoundOnly:
            return fill_in(tr(language, "saved_sound_only"),
                           {{"file", path_to_utf8(utf8_to_path(report.stage_detail).filename())}});
    }
    return {};
}

}  // namespace

std::vector<std::string> split_links(std::string_view text) {
    // A copied path with spaces inside is one quoted whole: it stays one link.
    if (const auto inside = unquote_whole(text)) return {std::string(trim(*inside))};
    std::vector<std::string> links;
    while (!text.empty()) {
        if (const std::size_t space = leading_space_length(text)) {
            text.remove_prefix(space);
            continue;
        }
        std::size_t end = 0;
        while (end < text.size() && leading_space_length(text.substr(end)) == 0)
            end += leading_char_length(text.substr(end));
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(end);
        const std::string_view link = unquote_whole(word).value_or(word);
        if (!link.empty()) links.emplace_back(link);
    }
    return links;
}

std::filesystem::path item_file_path(const QueueItem& item) {
    const std::filesystem::path file = utf8_to_path(item.file);
    if (item.file.empty() || file.is_absolute()) return file;
    // yt-dlp runs in the item's output folder and names its files from there.
    const std::filesystem::path folder =
        expand_home(trim(item.settings->output_directory), home_folder());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder / file, error);
    return error ? folder / file : absolute;
}

std::string_view item_title(const QueueItem& item) {
    return item.title.empty() ? std::string_view(item.url) : std::string_view(item.title);
}

void apply_to_item(QueueItem& item, JobEvent& event) {
    if (apply_to_activity(item.activity, event, item.settings->language)) return;
    std::visit(
        [&item](auto& e) {
            using E = std::decay_t<decltype(e)>;
            DownloadReport& report = item.report;
            if constexpr (std::is_same_v<E, JobEvent::StageChanged>) {
                report.stage = e.stage;
                report.role = e.role;
                // The file of one stream of a split download is not the item's file.
                name_file(item, e.role == StreamRole::Whole ? e.file : std::string(), e.title);
                report.stage_detail = std::move(e.detail);
            } else if constexpr (std::is_same_v<E, JobEvent::Landed>) {
                name_file(item, e.file, e.title);
            } else if constexpr (std::is_same_v<E, JobEvent::ListChanged>) {
                // The row keeps the list's name, when the card read it, through the items.
                if (!report.list.is_list() && e.list.is_list() && !item.list_title.empty())
                    item.title = item.list_title;
                report.list = e.list;
                if (!e.new_item) return;
                // yt-dlp reads the item's page first; the bar shows the new item's progress.
                report.stage = Stage::ReadingPage;
                report.role = StreamRole::Whole;
                item.activity.progress = 0.0f;
                item.activity.speed.clear();
                item.activity.eta.clear();
            } else if constexpr (std::is_same_v<E, JobEvent::Failure>) {
                report.error = std::move(e.reason);
                report.format_unavailable = e.format_unavailable;
                report.no_audio = e.no_audio;
                report.warning = std::move(e.warning);
            }
        },
        event.kind);
}

void finish_item(QueueItem& item, const Cancellable<>& result, Language language) {
    DownloadReport& report = item.report;
    const ListProgress& list = report.list;
    item.cancelling = false;
    item.retry_at.reset();
    item.activity.clear_figures();
    if (result) {
        // Nothing fetched: the file in the folder may differ from what was asked for.
        const bool already = !list.is_list() && report.stage == Stage::AlreadyDownloaded;
        item.state = already ? ItemState::AlreadyThere : ItemState::Done;
        item.activity.progress = already ? 0.0f : 1.0f;  // the bar tells what was fetched
        return;
    }
    if (is_cancelled(result.error())) {
        item.state = ItemState::Cancelled;
        return;
    }
    item.state = ItemState::Failed;
    const JobError& error = result.error();
    if (const auto* failure = std::get_if<Failure>(&error))
        report.outcome = *failure;
    else
        report.outcome = {FailureCode::Text, {}, error_text(error)};
    if (!report.error.empty()) report.diagnosis = diagnose_item(item);
    // The bar ends at the share of items that landed, not at the start of one that never came.
    if (list.failed > 0 && list.videos > 0)
        item.activity.progress =
            static_cast<float>(list.completed()) / static_cast<float>(list.videos);
    // What korvane says instead of yt-dlp's words goes to the log too; the log keeps yt-dlp's,
    // and an OS error's number, which the status leaves out.
    const std::string reason = failure_reason(item, language);
    const std::string said =
        report.error.empty() ? failure_text(language, report.outcome) : report.error;
    const std::string plain =
        without_os_error_numbers(report.error.empty() ? said : without_jargon(said));
    if (reason == said) return;
    if (reason != plain)
        item.activity.log.append(reason, LineKind::Plain, language);
    else if (report.error.empty())  // the log keeps the job's own words with the OS's number
        item.activity.log.append(said, LineKind::Plain, language);
}

Diagnosed diagnose_item(const QueueItem& item) {
    const DownloadReport& report = item.report;
    const DownloadOptions& options = item.settings->options;
    const std::string folder = path_to_utf8(
        expand_home(trim(item.settings->output_directory), home_folder()).lexically_normal());
    return diagnose(report.error, report.warning,
                    {.url = item.url,
                     .proxy = options.proxy,
                     .folder = folder,
                     .without_ffmpeg = report.without_ffmpeg});
}

void reset_item(QueueItem& item) {
    const bool without_ffmpeg = item.report.without_ffmpeg;
    item.report = {};
    item.report.without_ffmpeg = without_ffmpeg;
    item.state = ItemState::Waiting;
    item.cancelling = false;
    item.awaits_card = false;
    item.activity = {};
}

std::string item_status(const QueueItem& item, Language language) {
    const DownloadReport& report = item.report;
    const ListProgress& list = report.list;
    switch (item.state) {
        case ItemState::Waiting:
            return std::string(tr(language, "queue_waiting"));
        case ItemState::Running:
            if (item.cancelling) return std::string(tr(language, "download_cancelling"));
            // A tool fetched first: its bytes so far, as the bar shows them.
            if ((report.stage == Stage::FetchingYtDlp || report.stage == Stage::FetchingFfmpeg) &&
                !item.activity.bar_text.empty())
                return stage_text(item, language) + " " + item.activity.bar_text;
            return stage_text(item, language);
        case ItemState::Done:
            // Of a run with the download archive: how many came anew and how many it had.
            if (list.recorded > 0 && list.count == 0 && list.videos == 0 && list.item == 0)
                return std::string(tr(language, "recorded_already"));
            if (list.recorded > 0)
                return fill_in(tr(language, "playlist_complete_recorded"),
                               {{"new", std::to_string(list.completed())},
                                {"recorded", std::to_string(list.recorded)}});
            if (list.is_list())
                return fill_in(tr(language, "playlist_complete"),
                               {{"count", std::to_string(list.videos)}});
            if (report.stage == Stage::SoundOnly) return stage_text(item, language);
            if (item.file.empty()) return std::string(tr(language, "download_complete"));
            return fill_in(tr(language, "download_complete_file"),
                           {{"file", path_to_utf8(utf8_to_path(item.file).filename())}});
        case ItemState::AlreadyThere:
            return stage_text(item, language);
        case ItemState::Cancelled:
            return list.is_list() ? fill_in(tr(language, "playlist_cancelled"),
                                            {{"item", std::to_string(list.item)},
                                             {"count", std::to_string(list.count)}})
                                  : std::string(tr(language, "download_cancelled"));
        case ItemState::Failed:
            // Of a list whose items failed, the others are there: how many of each.
            if (list.failed > 0)
                return fill_in(tr(language, "playlist_items_failed"),
                               {{"done", std::to_string(list.completed())},
                                {"count", std::to_string(list.videos)},
                                {"failed", std::to_string(list.failed)}}) +
                       " " + failure_reason(item, language);
            return std::string(tr(language, "download_failed")) + " " +
                   failure_reason(item, language);
    }
    return {};
}

std::string item_list_text(const QueueItem& item, Language language) {
    if (item.state != ItemState::Running || item.report.list.item == 0) return {};
    return fill_in(tr(language, "playlist_item"),
                   {{"item", std::to_string(item.report.list.item)},
                    {"count", std::to_string(item.report.list.count)}});
}

bool item_is_indeterminate(const QueueItem& item) {
    const auto& stage = item.report.stage;
    return item.state == ItemState::Running && stage &&
           (*stage == Stage::Merging || *stage == Stage::Converting);
}

}  // namespace korvane
