// The App's actions on the history, and on links handed over from a command line.
#include "app/app.h"
#include "app/dropped_links.h"
#include "download/download_options.h"

namespace korvane {

void App::download_again(HistoryId id) {
    const HistoryEntry* entry = history.history.find(id);
    if (!entry) return;
    std::shared_ptr<const Settings> made_with = entry->settings;
    QueueItem& item = add_to_queue(entry->url);
    item.settings = std::move(made_with);  // the settings it was made with, not those of now
    queue_store.update(item);
    save_queue_file();
    start_waiting_items();
}

void App::remove_from_history(HistoryId id) {
    if (const auto said = history.remove(id); !said.empty()) append_log(said);
}

void App::clear_history() {
    if (const auto said = history.clear(); !said.empty()) append_log(said);
}

void App::queue_links(std::vector<std::string> links) {
    if (links.empty()) return;
    // Settings that would fail every item leave the links in the URL field, with the reason.
    if (auto checked = check_options(settings.options, settings.language); !checked) {
        settings.url = append_links(settings.url, links);
        set_status_text(std::move(checked.error()));
        status_is_message = true;
        return;
    }
    for (std::string& link : links)
        add_to_queue(std::move(link));
    start_waiting_items();
}

}  // namespace korvane
