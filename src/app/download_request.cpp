#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "app/failure_fixes.h"
#include "app/item_choice_record.h"
#include "common/paths.h"
#include "common/text.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "platform/user_folders.h"
#include "tools/locations.h"

namespace korvane {

// The one place an item's request is made: from its URL and the settings it was added with.
// FFmpeg is looked for at every start: "Install/update tools" may have brought it meanwhile.
DownloadRequest request_for(const QueueItem& item, const ToolContext& tools) {
    const Settings& s = *item.settings;
    auto ffmpeg = ffmpeg_directory(tools);
    // "~" is the home folder; the job makes the folder and runs yt-dlp in it.
    std::error_code unresolved;  // then it stays relative, and the job says why it cannot make it
    const std::filesystem::path folder = expand_home(trim(s.output_directory), home_folder());
    const std::filesystem::path absolute = std::filesystem::absolute(folder, unresolved);
    // Without FFmpeg, what the format would ask for with it: fetched with a missing yt-dlp.
    std::optional<FormatRequest> with_ffmpeg;
    if (!ffmpeg) {
        FormatRequest better = build_format_selector(s.video_quality, s.video_format, true);
        if (better != build_format_selector(s.video_quality, s.video_format, false))
            with_ffmpeg = std::move(better);
    }
    return {
        .url = item.url,
        .output_directory = path_to_utf8(unresolved ? folder : absolute),
        .format = item.choice.video_stream.empty()
                      ? build_format_selector(s.video_quality, s.video_format, ffmpeg.has_value())
                      : exact_stream_request(item.choice, s.video_format, ffmpeg.has_value()),
        .video_format = s.video_format,
        .options = s.options,
        .choice = item.choice,
        .ffmpeg_directory = std::move(ffmpeg),
        .format_with_ffmpeg = std::move(with_ffmpeg),
        .language = s.language,
        .tools = tools,
        .answer = item.answer,
        .not_before = item.retry_at,
    };
}

void App::queue_links() {
    std::vector<std::string> links = split_links(settings_.url);
    if (links.empty()) {
        set_status("please_enter_url");
        status_is_message_ = true;
        return;
    }
    resolve_default_folder();
    if (trim(settings_.output_directory).empty()) {
        set_status("please_choose_output");
        status_is_message_ = true;
        return;
    }
    // A bad option runs nothing: the user reads what to change.
    if (auto checked = check_options(settings_.options, settings_.language); !checked) {
        set_status_words([options = settings_.options](Language language) {
            const auto again = check_options(options, language);
            return again ? std::string() : again.error();
        });
        status_is_message_ = true;
        return;
    }
    // The card's choice goes with its link when that link is queued alone.
    std::optional<ItemChoice> chosen;
    if (links.size() == 1 && links.front() == card_choice_.url &&
        link_probe_.url == links.front() && link_probe_.status == ProbeStatus::Done &&
        link_probe_.result) {
        auto made = item_choice_of(card_choice_, *link_probe_.result, settings_.video_format);
        if (!made) {
            set_status(choice_problem_key(made.error()));
            status_is_message_ = true;
            return;
        }
        if (!made->empty()) chosen = std::move(*made);
    }
    status_is_message_ = false;
    save_settings();
    // A link waiting or running already is not queued twice; the status says so.
    std::set<std::string_view> queued;
    for (const QueueItem& item : queue_)
        if (!item.ended()) queued.insert(item.url);
    std::vector<std::string> again;
    std::erase_if(links, [&](std::string& link) {
        if (!queued.contains(link)) return !queued.insert(link).second;  // twice in the paste
        again.push_back(std::move(link));
        return true;
    });
    if (!links.empty()) {
        // One snapshot for the whole paste; the links are the items' own.
        Settings snapshot = settings_;
        snapshot.url.clear();
        const auto shared = std::make_shared<const Settings>(std::move(snapshot));
        queue_.reserve(queue_.size() + links.size());
        const bool one_link = links.size() == 1;
        for (std::string& link : links) {
            QueueItem& item = add_item(std::move(link), shared, chosen.value_or(ItemChoice{}));
            // A list read by the card names its row from the start.
            if (const auto known = link_probe_.cache.find(item.url);
                known != link_probe_.cache.end() && known->second->is_list)
                item.title = item.list_title = known->second->title;
        }
        // The card's answer serves the one link's download; never both read the page at once.
        hand_card_to_download(*this, one_link ? &queue_.back() : nullptr,
                              std::chrono::steady_clock::now());
        focus_item_ = queue_.back().id;
        selected_item_.reset();  // the log follows what was just added
        save_queue_file();
        start_waiting_items();
    }
    if (again.empty()) return;
    set_status_text(again.size() == 1 ? fill_in(tr(settings_.language, "queue_already_queued"),
                                                {{"url", again.front()}})
                                      : fill_in(tr(settings_.language, "queue_already_queued_many"),
                                                {{"count", std::to_string(again.size())}}));
    status_is_message_ = true;
}

CardChoice& App::edit_card_choice() {
    if (card_choice_.url != link_probe_.url) {
        card_choice_ = CardChoice();
        card_choice_.url = link_probe_.url;
    }
    return card_choice_;
}

QueueItem& App::add_item(std::string url, std::shared_ptr<const Settings> settings,
                         ItemChoice choice) {
    QueueItem& item = queue_.emplace_back();
    item.id = next_item_id_++;
    item.url = std::move(url);
    item.settings = std::move(settings);
    item.choice = std::move(choice);
    queue_store_.update(item);
    return item;
}

void App::start_waiting_items() {
    if (install_job_) return;  // the installer replaces the tools the downloads run
    const auto limit =
        static_cast<std::size_t>(std::clamp(settings_.downloads_at_once, 1, kMaxDownloadsAtOnce));
    bool changed = false;
    for (QueueItem& item : queue_) {
        if (download_jobs_.size() >= limit) break;
        if (item.state != ItemState::Waiting || item.awaits_card) continue;
        // A missing yt-dlp is fetched through the item's proxy, from the chosen channel.
        ToolContext tools = tool_context();
        tools.proxy = item.settings->options.proxy;
        auto started = start_job_of(
            services_, {JobKind::Download, item.url},
            [request = request_for(item, tools)](std::stop_token stop, JobEventSender& events) {
                return run_download(request, std::move(stop), events);
            });
        changed = true;
        if (!started) {  // nobody would ever send Finished: the item fails at once
            reset_item(item);
            finish_item(item, std::unexpected(started.error()), settings_.language);
            queue_store_.update(item);
            continue;
        }
        run_item(item, std::move(*started));
        item.answer.reset();  // the job has it
    }
    if (changed) save_queue_file();
}

void App::run_item(QueueItem& item, JobHandle handle) {
    reset_item(item);
    item.state = ItemState::Running;
    item.started = ++starts_;
    item.report.without_ffmpeg = !ffmpeg_directory(services_.tools);
    status_is_message_ = false;
    focus_item_ = item.id;
    download_jobs_.insert_or_assign(item.id, std::move(handle));
}

void App::cancel_one(QueueItem& item) {
    if (item.state == ItemState::Waiting) {
        item.state = ItemState::Cancelled;
        queue_store_.update(item);
        return;
    }
    const auto handle = download_jobs_.find(item.id);
    if (handle == download_jobs_.end() || handle->second.stop.stop_requested()) return;
    handle->second.stop.request_stop();
    item.cancelling = true;
}

void App::cancel_item(ItemId id) {
    QueueItem* item = item_to_change(id);
    if (!item) return;
    cancel_one(*item);
    save_queue_file();
}

void App::cancel_all() {
    for (QueueItem& item : queue_)
        if (item.state == ItemState::Waiting || item.state == ItemState::Running) cancel_one(item);
    save_queue_file();
}

void App::retry_item(ItemId id) {
    QueueItem* item = item_to_change(id);
    if (!item || (item->state != ItemState::Failed && item->state != ItemState::Cancelled)) return;
    if (item->retry_with_options_of_now) adopt_cookies_and_proxy(*item, settings_.options);
    reset_item(*item);
    queue_store_.update(*item);
    save_queue_file();
    start_waiting_items();
}

void App::remove_item(ItemId id) {
    const auto it = std::ranges::find(queue_, id, &QueueItem::id);
    if (it == queue_.end() || it->state == ItemState::Running) return;
    queue_.erase(it);
    queue_store_.erase(id);
    if (selected_item_ == id) selected_item_.reset();
    if (focus_item_ == id) focus_item_.reset();
    save_queue_file();
}

void App::clear_finished() {
    // The log in view stays in view: the lines of the item it is of go on in the App's own.
    const QueueItem* shown = shown_item();
    if (shown && shown->finished()) {
        const Log& log = shown->activity.log;
        std::size_t begin = 0;
        for (std::size_t line = 0; begin <= log.text.size(); ++line) {
            const std::size_t end = std::min(log.text.find('\n', begin), log.text.size());
            if (end > begin || !log.text.empty())
                install_.log.append(std::string_view(log.text).substr(begin, end - begin),
                                    line < log.kinds.size() ? log.kinds[line] : LineKind::Plain,
                                    settings_.language);
            begin = end + 1;
        }
    }
    const auto removed = std::erase_if(queue_, [this](const QueueItem& item) {
        if (item.finished()) queue_store_.erase(item.id);  // already gone from the file, as a rule
        return item.finished();
    });
    if (selected_item_ && !find_item(*selected_item_)) selected_item_.reset();
    if (focus_item_ && !find_item(*focus_item_)) focus_item_.reset();
    if (removed > 0) save_queue_file();
}

void App::clear_failed() {
    const auto failed = [](const QueueItem& item) {
        return item.state == ItemState::Failed || item.state == ItemState::Cancelled;
    };
    const auto removed = std::erase_if(queue_, [&](const QueueItem& item) {
        if (failed(item)) queue_store_.erase(item.id);
        return failed(item);
    });
    if (selected_item_ && !find_item(*selected_item_)) selected_item_.reset();
    if (focus_item_ && !find_item(*focus_item_)) focus_item_.reset();
    if (removed > 0) save_queue_file();
}

void App::download_keeping_both(ItemId id) {
    QueueItem* item = item_to_change(id);
    if (!item || item->state != ItemState::AlreadyThere) return;
    Settings settings = *item->settings;
    settings.options.existing_file = ExistingFile::KeepBoth;
    item->settings = std::make_shared<const Settings>(std::move(settings));
    reset_item(*item);
    queue_store_.update(*item);
    focus_item_ = id;
    save_queue_file();
    start_waiting_items();
}

void App::shut_down(std::chrono::milliseconds limit) {
    // What ran is written as waiting: it goes on next time from its .part files.
    save_queue_file();
    shutting_down_ = true;
    for (auto& [id, handle] : download_jobs_)
        handle.stop.request_stop();
    cancel_install();
    if (tools_job_) tools_job_->stop.request_stop();
    // The probe of the URL field's link runs a yt-dlp of its own: it is ended and waited for too.
    if (link_probe_.job) link_probe_.job->stop.request_stop();
    // So is the fetch of its picture, which would otherwise run on past the window.
    if (link_probe_.thumbnail_job) link_probe_.thumbnail_job->stop.request_stop();
    // A job that has gone without its Finished leaves nothing to wait for.
    const auto running = [this] {
        if (install_job_ && !install_job_->events.is_disconnected()) return true;
        if (tools_job_ && !tools_job_->events.is_disconnected()) return true;
        if (link_probe_.job && !link_probe_.job->events.is_disconnected()) return true;
        if (link_probe_.thumbnail_job && !link_probe_.thumbnail_job->events.is_disconnected())
            return true;
        return std::ranges::any_of(download_jobs_, [](const auto& entry) {
            return !entry.second.events.is_disconnected();
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        drain_job_events();
        if (running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Everything is on disk before the program ends: a write the writer could only append to a
    // file replaced meanwhile is made afresh.
    queue_store_.wait();
    save_queue_file();
    queue_store_.wait();
}

}  // namespace korvane
