// GTK's file chooser, loaded the first time it is needed: linked, GTK 3 and its forty-odd
// libraries would load at every start for a dialog most runs never open. GTK runs on the
// picker's thread only (one at a time); GLFW keeps its own X connection on the main thread.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/linux/shared_library.h"
#include "platform/path_picker.h"

namespace korvane {

namespace {

// The GTK, GDK and GLib calls the dialog makes, looked up in libgtk-3 and its dependencies.
// Widgets are cast with plain casts: the headers' checked casts would call into GObject.
struct Gtk {
    decltype(&gdk_set_allowed_backends) set_allowed_backends;
    decltype(&gtk_init_check) init_check;
    decltype(&gtk_file_chooser_dialog_new) dialog_new;
    decltype(&gtk_file_chooser_set_current_folder) set_current_folder;
    decltype(&gtk_file_chooser_get_filename) get_filename;
    decltype(&gtk_file_filter_new) filter_new;
    decltype(&gtk_file_filter_set_name) filter_set_name;
    decltype(&gtk_file_filter_add_pattern) filter_add_pattern;
    decltype(&gtk_file_chooser_add_filter) add_filter;
    decltype(&gtk_window_set_modal) set_modal;
    decltype(&gtk_widget_realize) realize;
    decltype(&gtk_widget_get_window) widget_window;
    decltype(&gtk_widget_destroy) destroy;
    decltype(&gtk_dialog_run) run;
    decltype(&gtk_dialog_response) response;
    decltype(&g_idle_add) idle_add;
    decltype(&gtk_events_pending) events_pending;
    decltype(&gtk_main_iteration) main_iteration;
    decltype(&gdk_display_get_default) default_display;
    decltype(&gdk_x11_window_foreign_new_for_display) foreign_window;
    decltype(&gdk_window_set_transient_for) set_transient_for;
    decltype(&g_type_check_instance_is_a) instance_is_a;
    decltype(&gdk_x11_display_get_type) x11_display_type;
    decltype(&g_object_unref) unref;
    decltype(&g_filename_to_utf8) filename_to_utf8;
    decltype(&g_filename_display_name) display_name;
    decltype(&g_free) free;
};

// GTK once it has been loaded and initialised, for close_picker_dialog on another thread.
std::atomic<const Gtk*> loaded_gtk{nullptr};
// The dialog that is running; touched on GTK's thread only.
GtkWidget* running_dialog = nullptr;

// Loads GTK once and initialises it on the X11 display the window uses; the error says why
// not (GTK not installed); nullptr when there is no display GTK can use.
std::expected<const Gtk*, std::string> load_gtk() {
    static const auto loaded = []() -> std::expected<const Gtk*, std::string> {
        static SharedLibrary library("libgtk-3.so.0", "libgtk-3-0");
        static Gtk gtk;
        library.find(gtk.set_allowed_backends, "gdk_set_allowed_backends");
        library.find(gtk.init_check, "gtk_init_check");
        library.find(gtk.dialog_new, "gtk_file_chooser_dialog_new");
        library.find(gtk.set_current_folder, "gtk_file_chooser_set_current_folder");
        library.find(gtk.get_filename, "gtk_file_chooser_get_filename");
        library.find(gtk.filter_new, "gtk_file_filter_new");
        library.find(gtk.filter_set_name, "gtk_file_filter_set_name");
        library.find(gtk.filter_add_pattern, "gtk_file_filter_add_pattern");
        library.find(gtk.add_filter, "gtk_file_chooser_add_filter");
        library.find(gtk.set_modal, "gtk_window_set_modal");
        library.find(gtk.realize, "gtk_widget_realize");
        library.find(gtk.widget_window, "gtk_widget_get_window");
        library.find(gtk.destroy, "gtk_widget_destroy");
        library.find(gtk.run, "gtk_dialog_run");
        library.find(gtk.response, "gtk_dialog_response");
        library.find(gtk.idle_add, "g_idle_add");
        library.find(gtk.events_pending, "gtk_events_pending");
        library.find(gtk.main_iteration, "gtk_main_iteration");
        library.find(gtk.default_display, "gdk_display_get_default");
        library.find(gtk.foreign_window, "gdk_x11_window_foreign_new_for_display");
        library.find(gtk.set_transient_for, "gdk_window_set_transient_for");
        library.find(gtk.instance_is_a, "g_type_check_instance_is_a");
        library.find(gtk.x11_display_type, "gdk_x11_display_get_type");
        library.find(gtk.unref, "g_object_unref");
        library.find(gtk.filename_to_utf8, "g_filename_to_utf8");
        library.find(gtk.display_name, "g_filename_display_name");
        library.find(gtk.free, "g_free");
        if (auto ok = library.status(); !ok) return std::unexpected(ok.error());
        // The window is an X11 window (also under Wayland, through XWayland); a GTK on the same
        // X display can make the dialog its transient.
        gtk.set_allowed_backends("x11");
        if (!gtk.init_check(nullptr, nullptr)) return nullptr;
        return &gtk;
    }();
    if (loaded && *loaded) loaded_gtk.store(*loaded);
    return loaded;
}

// Lets GTK finish closing the dialog before the window draws again.
void drain_gtk_events(const Gtk& gtk) {
    while (gtk.events_pending())
        gtk.main_iteration();
}

// Keeps the dialog above the program's window, centred on it, and modal to it.
void make_transient(const Gtk& gtk, GtkWidget* dialog, GLFWwindow* owner) {
    GdkDisplay* display = gtk.default_display();
    if (!owner || !display ||
        !gtk.instance_is_a(reinterpret_cast<GTypeInstance*>(display), gtk.x11_display_type()))
        return;
    const Window owner_id = glfwGetX11Window(owner);
    if (owner_id == None) return;
    GdkWindow* parent = gtk.foreign_window(display, owner_id);
    if (!parent) return;
    gtk.realize(dialog);
    if (GdkWindow* own = gtk.widget_window(dialog)) gtk.set_transient_for(own, parent);
    gtk.unref(parent);
}

}  // namespace

PickedPath pick_path(const PickRequest& request, GLFWwindow* owner) {
    const auto loaded = load_gtk();
    if (!loaded) return std::unexpected(Failure{FailureCode::Text, {}, loaded.error()});
    const Gtk* gtk = *loaded;
    if (!gtk) return std::nullopt;

    const bool folder = request.kind == PickKind::Folder;
    GtkWidget* dialog = gtk->dialog_new(
        request.title.c_str(), nullptr,
        folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) return std::nullopt;
    auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
    gtk->set_modal(reinterpret_cast<GtkWindow*>(dialog), TRUE);
    make_transient(*gtk, dialog, owner);
    // Paths on Linux are bytes; the folder text is UTF-8 and is used as the path's bytes.
    std::error_code error;
    const std::string& start = request.start_folder;
    if (!start.empty() && std::filesystem::is_directory(start, error))
        gtk->set_current_folder(chooser, start.c_str());
    if (!folder) {
        for (const FileFilter& line : request.filters) {
            GtkFileFilter* filter = gtk->filter_new();  // the chooser takes it over
            gtk->filter_set_name(filter, line.name.c_str());
            gtk->filter_add_pattern(filter, line.pattern.c_str());
            gtk->add_filter(chooser, filter);
        }
    }

    PickedPath result = std::nullopt;
    running_dialog = dialog;
    const gint response = gtk->run(reinterpret_cast<GtkDialog*>(dialog));
    running_dialog = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk->get_filename(chooser)) {
            // GLib's file-name encoding is UTF-8 unless G_FILENAME_ENCODING says otherwise; a
            // name that is not text in it cannot be held in the settings or shown faithfully.
            if (gchar* text = gtk->filename_to_utf8(path, -1, nullptr, nullptr, nullptr)) {
                result = std::optional<std::string>(text);
                gtk->free(text);
            } else {
                gchar* shown = gtk->display_name(path);
                result = std::unexpected(Failure{
                    folder ? FailureCode::ChosenFolderNotText : FailureCode::ChosenFileNotText,
                    shown ? shown : ""});
                gtk->free(shown);
            }
            gtk->free(path);
        }
    }
    gtk->destroy(dialog);
    drain_gtk_events(*gtk);  // also runs a close request that came too late, on no dialog
    return result;
}

void close_picker_dialog() {
    const Gtk* gtk = loaded_gtk.load();
    if (!gtk) return;  // no dialog has ever opened
    // g_idle_add is GLib's way in from another thread: the dialog's loop runs the request.
    gtk->idle_add(
        [](gpointer data) -> gboolean {
            const auto* self = static_cast<const Gtk*>(data);
            if (running_dialog)
                self->response(reinterpret_cast<GtkDialog*>(running_dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        },
        const_cast<Gtk*>(gtk));
}

}  // namespace korvane
