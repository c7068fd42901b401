// The App's actions on the history, and on links handed over from a command line.
#include "app/app.h"
#include "app/dropped_links.h"
#include "download/download_options.h"

namespace korvane {

void App::download_again(HistoryId id) {
    const HistoryEntry* entry = history_.history.find(id);
    if (!entry) return;
    // The settings it was made with, not those of now; asked for again, it is fetched again,
    // whatever the folder's download archive holds.
    std::shared_ptr<const Settings> settings = entry->settings;
    if (settings->options.skip_recorded) {
        Settings again = *settings;
        again.options.skip_recorded = false;
        settings = std::make_shared<const Settings>(std::move(again));
    }
    add_item(entry->url, std::move(settings));
    save_queue_file();
    start_waiting_items();
}

void App::remove_from_history(HistoryId id) {
    if (const auto said = history_.remove(id, settings_.language); !said.empty()) append_log(said);
}

void App::clear_history() {
    if (const auto said = history_.clear(settings_.language); !said.empty()) append_log(said);
}

void App::queue_handed_links(std::vector<std::string> links) {
    if (links.empty()) return;
    resolve_default_folder();
    // Settings that would fail every item leave the links in the URL field, with the reason.
    if (auto checked = check_options(settings_.options, settings_.language); !checked) {
        settings_.url = append_links(settings_.url, links);
        set_status_words([options = settings_.options](Language language) {
            const auto again = check_options(options, language);
            return again ? std::string() : again.error();
        });
        status_is_message_ = true;
        return;
    }
    Settings snapshot = settings_;
    snapshot.url.clear();
    const auto shared = std::make_shared<const Settings>(std::move(snapshot));
    for (std::string& link : links)
        add_item(std::move(link), shared);
    save_queue_file();
    start_waiting_items();
}

}  // namespace korvane
