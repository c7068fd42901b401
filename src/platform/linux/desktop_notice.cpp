// org.freedesktop.Notifications.Notify over the session bus, with a "default" action: the
// service answers a click on the notice with ActionInvoked(id, "default").
#include "platform/desktop_notice.h"

#include <mutex>
#include <set>
#include <utility>

#include "platform/linux/gio_bus.h"

namespace korvane {

namespace {

constexpr int kAnswerMilliseconds = 5000;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

}  // namespace

struct DesktopNotifier::State {
    std::function<void()> clicked;
    const Gio* gio = nullptr;
    std::mutex mutex;  // guards error
    std::optional<std::string> error;
    // Kept on the bus thread alone.
    GDBusConnection* connection = nullptr;
    guint subscription = 0;
    std::set<guint32> shown;  // the ids of this notifier's notices
    std::unique_ptr<BusThread> thread;

    void fail(std::string text) {
        const std::lock_guard lock(mutex);
        error = std::move(text);
    }

    static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
        auto& state = *static_cast<State*>(self);
        guint32 id = 0;
        const gchar* action = nullptr;
        state.gio->variant_get(parameters, "(u&s)", &id, &action);
        if (state.shown.contains(id) && action && std::string_view(action) == "default")
            state.clicked();
    }

    // On the bus thread: the connection and the subscription to clicks, made once.
    bool connect() {
        if (connection) return true;
        auto connected = connect_to_bus(*gio, G_BUS_TYPE_SESSION);
        if (!connected) {
            fail(connected.error());
            return false;
        }
        connection = *connected;
        subscription =
            gio->subscribe(connection, nullptr, kService, "ActionInvoked", kPath, nullptr,
                           G_DBUS_SIGNAL_FLAGS_NONE, &State::on_action, this, nullptr);
        return true;
    }

    void notify(const std::string& title, const std::string& body) {
        if (!connect()) return;
        const gchar* actions[] = {"default", "korvane", nullptr};
        GVariant* hints = gio->variant_new_array(variant_type("{sv}"), nullptr, 0);
        GError* failure = nullptr;
        GVariant* reply = gio->call(
            connection, kService, kPath, kService, "Notify",
            gio->variant_new("(susss^as@a{sv}i)", "korvane", guint32{0}, "", title.c_str(),
                             body.c_str(), actions, hints, gint32{-1}),
            variant_type("(u)"), G_DBUS_CALL_FLAGS_NONE, kAnswerMilliseconds, nullptr, &failure);
        if (!reply) {
            fail(take_error_text(*gio, failure));
            return;
        }
        guint32 id = 0;
        gio->variant_get(reply, "(u)", &id);
        gio->variant_unref(reply);
        shown.insert(id);
    }

    void disconnect() {
        if (!connection) return;
        gio->unsubscribe(connection, subscription);
        release_connection(*gio, std::exchange(connection, nullptr));
    }
};

DesktopNotifier::DesktopNotifier(std::function<void()> clicked)
    : state_(std::make_unique<State>()) {
    state_->clicked = std::move(clicked);
}

DesktopNotifier::~DesktopNotifier() {
    if (!state_->thread) return;
    State* state = state_.get();
    state->thread->post([state] { state->disconnect(); });
    state->thread.reset();  // runs the disconnection, then ends
}

void DesktopNotifier::show(const std::string& title, const std::string& body) {
    State& state = *state_;
    if (!state.thread) {
        const auto gio = load_gio();
        if (!gio) {
            state.fail(gio.error());
            return;
        }
        state.gio = *gio;
        state.thread = std::make_unique<BusThread>(**gio);
    }
    state.thread->post([&state, title, body] { state.notify(title, body); });
}

std::optional<std::string> DesktopNotifier::take_error() {
    const std::lock_guard lock(state_->mutex);
    return std::exchange(state_->error, std::nullopt);
}

}  // namespace korvane
