/*
 * Shows a modal GTK folder dialog and returns the chosen path, or nullopt when GTK cannot start,
 * the dialog is not accepted or the choice has no local path.
 */
#include <gtk/gtk.h>

#include <memory>

#include "platform/folder_picker.h"

namespace korvane {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

// Lets GTK finish closing the dialog before the window draws again.
void drain_gtk_events() {
    // gtk_main_iteration() blocks when no event is waiting, hence the check before each call.
    while (gtk_events_pending())
        gtk_main_iteration();
}

}  // namespace

std::optional<std::string> pick_folder(std::string_view title) {
    // Tried once per run; a failed start is remembered, and later calls return at once.
    static const bool gtk_ready = gtk_init_check(nullptr, nullptr);
    if (!gtk_ready) return std::nullopt;

    // GTK needs a terminated string, which a string_view does not promise.
    const std::string title_text(title);
    std::unique_ptr<GtkFileChooserNative, GObjectUnref> dialog(gtk_file_chooser_native_new(
        title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
    if (!dialog) return std::nullopt;
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get()));
    std::optional<std::string> folder;
    if (response == GTK_RESPONSE_ACCEPT) {
        std::unique_ptr<gchar, GFree> path(
            gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())));
        if (path) folder = std::string(path.get());
    }
    // Released before draining, so that the events caused by closing are among those handled.
    dialog.reset();
    drain_gtk_events();
    return folder;
}

}  // namespace korvane
