// Stand-ins for the desktop's notification service and the login manager on a test's own bus
// (its address in DBUS_SESSION_BUS_ADDRESS): each call is written as a line to the record file
// given as the first argument. Notify is answered with an id and, with --click, followed by
// ActionInvoked(id, "default") as if the user had clicked the notice; Inhibit is answered with a
// pipe's write end, and "released" is recorded once every copy of it has been closed. Ends
// when the bus goes.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shared by main and the callbacks without a lock: GDBus hands calls and signals to the main loop,
// so after main has set these up they are touched from one thread.
FILE* record = nullptr;
bool click = false;
// Raised by one for each Notify: the first notice is answered with 41, the next with 42.
guint32 next_id = 41;
GMainLoop* loop = nullptr;

// The order of the interfaces matters, since main registers them as interfaces[0] and
// interfaces[1]. GDBus checks a call's arguments against this description before on_call runs, so
// the format strings there must match it.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
  </interface>
</node>)";

// Flushed at once, because the test polls the file while this process is still running, and counts
// a line when its newline is there.
void write_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), record);
    std::fflush(record);
}

// Runs when the last write end of an Inhibit's pipe is closed. Removing the source along with the
// descriptor keeps the loop from polling a number that a later pipe could be given.
gboolean on_released(gint fd, GIOCondition, gpointer) {
    write_line("released");
    close(fd);
    return G_SOURCE_REMOVE;
}

void on_call(GDBusConnection* connection, const gchar*, const gchar* path, const gchar*,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer) {
    if (std::strcmp(method, "Notify") == 0) {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The "&s" strings point into parameters and are not freed; the "@" values are new
        // references, released below once the line has been built from them.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        gsize count = 0;
        // Only the array is allocated here, its strings belong to actions: hence g_free rather
        // than g_strfreev, and before actions is let go.
        const gchar** names = g_variant_get_strv(actions, &count);
        std::string line = std::string("Notify app=") + app + " summary=" + summary +
                           " body=" + body + " actions=";
        for (gsize i = 0; i < count; ++i)
            line += std::string(i ? "," : "") + names[i];
        g_free(names);
        g_variant_unref(actions);
        g_variant_unref(hints);
        write_line(line);
        const guint32 id = next_id++;
        // The answer goes out before the signal, so that the client knows the id by the time a
        // click on it arrives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        if (click)
            g_dbus_connection_emit_signal(connection, nullptr, path,
                                          "org.freedesktop.Notifications", "ActionInvoked",
                                          g_variant_new("(us)", id, "default"), nullptr);
        return;
    }
    // The description has two methods, so what is not Notify is Inhibit.
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    write_line(std::string("Inhibit what=") + what + " who=" + who + " why=" + why +
               " mode=" + mode);
    int ends[2];
    if (pipe(ends) != 0) return;
    GUnixFDList* fds = g_unix_fd_list_new();
    g_unix_fd_list_append(fds, ends[1], nullptr);
    close(ends[1]);  // the list holds its own copy, closed once the answer is sent
    g_unix_fd_add(ends[0], G_IO_HUP, on_released, nullptr);
    // An "h" value is an index into the descriptor list, not a descriptor: 0 is the one appended
    // above.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                            fds);
    g_object_unref(fds);
}

void on_closed(GDBusConnection*, gboolean, GError*, gpointer) {
    g_main_loop_quit(loop);
}

// Blocks until the bus has answered, so both requests are settled before main writes "ready".
bool own(GDBusConnection* connection, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

// Ends with 2 for a bad argument or record file, 3 without a bus, 4 when a name cannot be
// requested, and 0 once the bus has closed.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    record = std::fopen(argv[1], "a");
    click = argc > 2 && std::strcmp(argv[2], "--click") == 0;
    if (!record) return 2;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return 3;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) return 3;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const GDBusInterfaceVTable table{on_call, nullptr, nullptr, {}};
    // Both objects are registered before their names are requested, so a client that finds a name
    // also finds the object behind it.
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &table, nullptr, nullptr, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/login1", node->interfaces[1],
                                      &table, nullptr, nullptr, nullptr);
    // Losing the bus is to end the loop through on_closed, not to have GIO kill the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_signal_connect(connection, "closed", G_CALLBACK(on_closed), nullptr);
    if (!own(connection, "org.freedesktop.Notifications") ||
        !own(connection, "org.freedesktop.login1"))
        return 4;
    // The test waits for this line before it makes a call. Calls that come in before the loop runs
    // are queued for it.
    write_line("ready");
    loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
