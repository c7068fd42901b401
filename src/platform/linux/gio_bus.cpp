#include "platform/linux/gio_bus.h"

#include <utility>

#include "platform/linux/shared_library.h"

namespace korvane {

std::expected<const Gio*, std::string> load_gio() {
    return load_functions<Gio>("libgio-2.0.so.0", "libglib2.0-0", [](SharedLibrary& l, Gio& g) {
        l.find(g.address_for_bus, "g_dbus_address_get_for_bus_sync");
        l.find(g.connect, "g_dbus_connection_new_for_address_sync");
        l.find(g.call, "g_dbus_connection_call_sync");
        l.find(g.call_with_fds, "g_dbus_connection_call_with_unix_fd_list_sync");
        l.find(g.subscribe, "g_dbus_connection_signal_subscribe");
        l.find(g.unsubscribe, "g_dbus_connection_signal_unsubscribe");
        l.find(g.close, "g_dbus_connection_close_sync");
        l.find(g.fd_of_list, "g_unix_fd_list_get");
        l.find(g.variant_new, "g_variant_new");
        l.find(g.variant_new_array, "g_variant_new_array");
        l.find(g.variant_get, "g_variant_get");
        l.find(g.variant_unref, "g_variant_unref");
        l.find(g.object_unref, "g_object_unref");
        l.find(g.error_free, "g_error_free");
        l.find(g.free, "g_free");
        l.find(g.context_new, "g_main_context_new");
        l.find(g.context_unref, "g_main_context_unref");
        l.find(g.push_default, "g_main_context_push_thread_default");
        l.find(g.pop_default, "g_main_context_pop_thread_default");
        l.find(g.iteration, "g_main_context_iteration");
        l.find(g.wakeup, "g_main_context_wakeup");
    });
}

std::string take_error_text(const Gio& gio, GError* error) {
    if (!error) return "unknown error";
    std::string text = error->message ? error->message : "unknown error";
    gio.error_free(error);
    return text;
}

std::expected<GDBusConnection*, std::string> connect_to_bus(const Gio& gio, GBusType bus) {
    GError* error = nullptr;
    gchar* address = gio.address_for_bus(bus, nullptr, &error);
    if (!address) return std::unexpected(take_error_text(gio, error));
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = gio.connect(address, flags, nullptr, nullptr, &error);
    gio.free(address);
    if (!connection) return std::unexpected(take_error_text(gio, error));
    return connection;
}

void release_connection(const Gio& gio, GDBusConnection* connection) {
    if (!connection) return;
    gio.close(connection, nullptr, nullptr);
    gio.object_unref(connection);
}

BusThread::BusThread(const Gio& gio) : gio_(gio), context_(gio.context_new()) {
    thread_ = std::thread([this] { run(); });
}

BusThread::~BusThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    gio_.wakeup(context_);
    thread_.join();
    gio_.context_unref(context_);
}

void BusThread::post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    gio_.wakeup(context_);  // a wake-up before the thread waits is kept for its next wait
}

void BusThread::run() {
    gio_.push_default(context_);
    for (;;) {
        std::deque<std::function<void()>> work;
        bool stopping = false;
        {
            const std::lock_guard lock(mutex_);
            work.swap(work_);
            stopping = stopping_;
        }
        for (auto& step : work)
            step();
        if (stopping) break;
        gio_.iteration(context_, TRUE);
    }
    // What the last work left for the context (a reply, an unsubscription) is taken.
    while (gio_.iteration(context_, FALSE)) {
    }
    gio_.pop_default(context_);
}

}  // namespace korvane
