// D-Bus through GLib's GIO, loaded when first needed (it comes with GTK, which the folder picker
// loads the same way): the calls korvane makes, and a thread that makes them, so that a bus or
// a service that is slow to answer never holds up the window.
#pragma once

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace korvane {

struct Gio {
    decltype(&g_dbus_address_get_for_bus_sync) address_for_bus;
    decltype(&g_dbus_connection_new_for_address_sync) connect;
    decltype(&g_dbus_connection_call_sync) call;
    decltype(&g_dbus_connection_call_with_unix_fd_list_sync) call_with_fds;
    decltype(&g_dbus_connection_signal_subscribe) subscribe;
    decltype(&g_dbus_connection_signal_unsubscribe) unsubscribe;
    decltype(&g_dbus_connection_close_sync) close;
    decltype(&g_unix_fd_list_get) fd_of_list;
    decltype(&g_variant_new) variant_new;
    decltype(&g_variant_new_array) variant_new_array;
    decltype(&g_variant_get) variant_get;
    decltype(&g_variant_unref) variant_unref;
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_free) error_free;
    decltype(&g_free) free;
    decltype(&g_main_context_new) context_new;
    decltype(&g_main_context_unref) context_unref;
    decltype(&g_main_context_push_thread_default) push_default;
    decltype(&g_main_context_pop_thread_default) pop_default;
    decltype(&g_main_context_iteration) iteration;
    decltype(&g_main_context_wakeup) wakeup;
};

// libgio-2.0, loaded once for the run; the error says which package to install.
std::expected<const Gio*, std::string> load_gio();

// A GVariantType from its type string, as GLib's G_VARIANT_TYPE gives it without the check.
inline const GVariantType* variant_type(const char* type) {
    return reinterpret_cast<const GVariantType*>(type);
}

// GError's message, freed; "unknown error" without one.
std::string take_error_text(const Gio& gio, GError* error);

// A private connection to the session or the system bus (the addresses of
// DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS where set); closed and released by
// release_connection.
std::expected<GDBusConnection*, std::string> connect_to_bus(const Gio& gio, GBusType bus);
void release_connection(const Gio& gio, GDBusConnection* connection);

// A thread with a GLib main context of its own: work posted to it runs there in order, and
// the signals of connections subscribed there are delivered there.
class BusThread {
  public:
    explicit BusThread(const Gio& gio);
    ~BusThread();  // runs what was posted, then ends
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    void post(std::function<void()> work);

  private:
    void run();

    const Gio& gio_;
    GMainContext* context_;
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace korvane
