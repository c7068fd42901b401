#include <chrono>
#include <thread>

#include "app/app.h"
#include "common/paths.h"
#include "common/text.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "platform/user_folders.h"
#include "tools/locations.h"

namespace korvane {

namespace {

// The one place an item's request is made: from its URL and the settings it was added with.
// FFmpeg is looked for at every start: "Install/update tools" may have brought it meanwhile.
DownloadRequest request_for(const QueueItem& item, const ToolContext& tools) {
    const Settings& s = *item.settings;
    auto ffmpeg = ffmpeg_directory(tools);
    // "~" is the home folder; the job makes the folder and runs yt-dlp in it.
    std::error_code unresolved;  // then it stays relative, and the job says why it cannot make it
    const std::filesystem::path folder = expand_home(trim(s.output_directory), home_folder());
    const std::filesystem::path absolute = std::filesystem::absolute(folder, unresolved);
    return {
        .url = item.url,
        .output_directory = path_to_utf8(unresolved ? folder : absolute),
        .format = build_format_selector(s.video_quality, s.video_format, ffmpeg.has_value()),
        .video_format = s.video_format,
        .options = s.options,
        .ffmpeg_directory = std::move(ffmpeg),
        .language = s.language,
        .tools = tools,
    };
}

}  // namespace

void App::start_download() {
    std::vector<std::string> links = split_links(settings.url);
    if (links.empty()) {
        set_status("please_enter_url");
        status_is_message = true;
        return;
    }
    if (trim(settings.output_directory).empty()) {
        set_status("please_choose_output");
        status_is_message = true;
        return;
    }
    // A bad option runs nothing: the user reads what to change.
    if (auto checked = check_options(settings.options, settings.language); !checked) {
        set_status_text(std::move(checked.error()));
        status_is_message = true;
        return;
    }
    status_is_message = false;
    save_settings();
    stop_link_probe(link_probe);  // the download reads the page itself
    // One snapshot for the whole paste; the links are the items' own.
    Settings snapshot = settings;
    snapshot.url.clear();
    const auto shared = std::make_shared<const Settings>(std::move(snapshot));
    queue.reserve(queue.size() + links.size());
    for (std::string& link : links) {
        QueueItem& item = queue.emplace_back();
        item.id = next_item_id++;
        item.url = std::move(link);
        item.settings = shared;
        queue_store.update(item);
    }
    focus_item = queue.back().id;
    selected_item.reset();  // the log follows what was just added
    save_queue_file();
    start_waiting_items();
}

QueueItem& App::add_to_queue(std::string url) {
    Settings snapshot = settings;
    snapshot.url.clear();
    QueueItem& item = queue.emplace_back();
    item.id = next_item_id++;
    item.url = std::move(url);
    item.settings = std::make_shared<const Settings>(std::move(snapshot));
    queue_store.update(item);
    save_queue_file();
    return item;
}

void App::start_waiting_items() {
    if (job) return;  // the installer replaces the tools the downloads run
    const auto limit =
        static_cast<std::size_t>(std::clamp(settings.downloads_at_once, 1, kMaxDownloadsAtOnce));
    bool changed = false;
    for (QueueItem& item : queue) {
        if (downloads.size() >= limit) break;
        if (item.state != ItemState::Waiting) continue;
        auto started = services.start_download
                           ? services.start_download(item)
                           : start_job(
                                 JobKind::Download,
                                 [request = request_for(item, services.tools)](
                                     std::stop_token stop, JobEventSender& events) {
                                     return run_download(request, std::move(stop), events);
                                 },
                                 services.wake);
        changed = true;
        if (!started) {  // nobody would ever send Finished: the item fails at once
            reset_item(item);
            finish_item(item, std::unexpected(started.error()), settings.language);
            queue_store.update(item);
            continue;
        }
        run_item(item, std::move(*started));
    }
    if (changed) save_queue_file();
}

void App::run_item(QueueItem& item, JobHandle handle) {
    reset_item(item);
    item.state = ItemState::Running;
    item.started = ++starts;
    item.report.without_ffmpeg = !ffmpeg_directory(services.tools);
    status_is_message = false;
    focus_item = item.id;
    downloads.insert_or_assign(item.id, std::move(handle));
}

namespace {

// A waiting item is cancelled at once, a running one asked to stop; queue.json is left to the
// caller, so that cancelling many writes it once.
void cancel_one(App& app, QueueItem& item) {
    if (item.state == ItemState::Waiting) {
        item.state = ItemState::Cancelled;
        app.queue_store.update(item);
        return;
    }
    const auto handle = app.downloads.find(item.id);
    if (handle == app.downloads.end() || handle->second.stop.stop_requested()) return;
    handle->second.stop.request_stop();
    item.cancelling = true;
}

}  // namespace

void App::cancel_item(ItemId id) {
    QueueItem* item = find_item(id);
    if (!item) return;
    cancel_one(*this, *item);
    save_queue_file();
}

void App::cancel_download() {
    for (QueueItem& item : queue)
        if (item.state == ItemState::Waiting || item.state == ItemState::Running)
            cancel_one(*this, item);
    save_queue_file();
}

void App::retry_item(ItemId id) {
    QueueItem* item = find_item(id);
    if (!item || (item->state != ItemState::Failed && item->state != ItemState::Cancelled)) return;
    reset_item(*item);
    queue_store.update(*item);
    save_queue_file();
    start_waiting_items();
}

void App::remove_item(ItemId id) {
    const auto it = std::ranges::find(queue, id, &QueueItem::id);
    if (it == queue.end() || it->state == ItemState::Running) return;
    queue.erase(it);
    queue_store.erase(id);
    if (selected_item == id) selected_item.reset();
    if (focus_item == id) focus_item.reset();
    save_queue_file();
}

void App::clear_finished() {
    const auto removed = std::erase_if(queue, [this](const QueueItem& item) {
        if (item.finished()) queue_store.erase(item.id);  // already gone from the file, as a rule
        return item.finished();
    });
    if (selected_item && !find_item(*selected_item)) selected_item.reset();
    if (focus_item && !find_item(*focus_item)) focus_item.reset();
    if (removed > 0) save_queue_file();
}

void App::shut_down(std::chrono::milliseconds limit) {
    // What ran is written as waiting: it goes on next time from its .part files.
    save_queue_file();
    shutting_down = true;
    for (auto& [id, handle] : downloads)
        handle.stop.request_stop();
    cancel_install();
    // The probe of the URL field's link runs a yt-dlp of its own: it is ended and waited for too.
    if (link_probe.job) link_probe.job->stop.request_stop();
    // A job that has gone without its Finished leaves nothing to wait for.
    const auto running = [this] {
        if (job && !job->events.is_disconnected()) return true;
        if (link_probe.job && !link_probe.job->events.is_disconnected()) return true;
        return std::ranges::any_of(
            downloads, [](const auto& entry) { return !entry.second.events.is_disconnected(); });
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        drain_job_events();
        if (running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Everything is on disk before the program ends: a write the writer could only append to a
    // file replaced meanwhile is made afresh.
    queue_store.wait();
    save_queue_file();
    queue_store.wait();
}

}  // namespace korvane
