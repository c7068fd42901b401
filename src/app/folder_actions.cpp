/*
 * Shows a file in its folder or opens it through the matching service, and turns a failure into
 * the status message; with no service set, nothing happens.
 */
#include "app/app.h"

namespace korvane {

void App::show_in_folder(const std::filesystem::path& file) {
    if (!services_.show_in_folder) return;
    auto shown = services_.show_in_folder(file);
    if (shown) return;
    // The failure is captured by copy, since shown ends with this call.
    set_status_words(
        [failure = shown.error()](Language language) { return failure_text(language, failure); });
    status_is_message_ = true;
    if (shown.error().code != FailureCode::FileGone) append_log(status());  // the folder opened
}

void App::open_file(const std::filesystem::path& file) {
    if (!services_.open_file) return;
    auto opened = services_.open_file(file);
    if (opened) return;
    set_status_words(
        [failure = opened.error()](Language language) { return failure_text(language, failure); });
    status_is_message_ = true;
    append_log(status());
}

}  // namespace korvane
