// The login manager's inhibitor: Inhibit("sleep:idle", ...) on org.freedesktop.login1 answers
// with a file descriptor, and the computer stays awake until it is closed.
#include "platform/stay_awake.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "platform/linux/gio_bus.h"

namespace korvane {

namespace {

// How long the login manager may take to answer.
constexpr int kAnswerMilliseconds = 5000;

// The inhibitor's file descriptor; the error: why there is none.
std::expected<int, std::string> inhibit(const Gio& gio, const std::string& why) {
    auto connection = connect_to_bus(gio, G_BUS_TYPE_SYSTEM);
    if (!connection) return std::unexpected(connection.error());
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply =
        gio.call_with_fds(*connection, "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "Inhibit",
                          gio.variant_new("(ssss)", "sleep:idle", "korvane", why.c_str(), "block"),
                          variant_type("(h)"), G_DBUS_CALL_FLAGS_NONE, kAnswerMilliseconds, nullptr,
                          &fds, nullptr, &error);
    release_connection(gio, *connection);
    if (!reply) return std::unexpected(take_error_text(gio, error));
    gint32 index = -1;
    gio.variant_get(reply, "(h)", &index);
    gio.variant_unref(reply);
    if (!fds) return std::unexpected(std::string("the login manager sent no file descriptor"));
    const int fd = gio.fd_of_list(fds, index, &error);  // a duplicate, ours to close
    gio.object_unref(fds);                              // closes the list's own copy
    if (fd < 0) return std::unexpected(take_error_text(gio, error));
    return fd;
}

}  // namespace

struct StayAwake::State {
    std::mutex mutex;  // guards fd and error, set on the bus thread
    int fd = -1;
    std::optional<std::string> error;
    const Gio* gio = nullptr;
    std::unique_ptr<BusThread> thread;  // last: ends first, with what it was asked
};

StayAwake::StayAwake() : state_(std::make_unique<State>()) {}

StayAwake::~StayAwake() {
    hold(false, {});
    state_->thread.reset();
}

void StayAwake::hold(bool awake, const std::string& why) {
    if (awake == wanted_) return;
    wanted_ = awake;
    State& state = *state_;
    if (!state.thread) {
        const auto gio = load_gio();
        if (!gio) {
            if (awake) state.error = gio.error();
            return;
        }
        state.gio = *gio;
        state.thread = std::make_unique<BusThread>(**gio);
    }
    state.thread->post([&state, awake, why] {
        if (!awake) {
            const std::lock_guard lock(state.mutex);
            if (state.fd >= 0) ::close(std::exchange(state.fd, -1));
            return;
        }
        auto fd = inhibit(*state.gio, why);
        const std::lock_guard lock(state.mutex);
        if (fd) {
            if (state.fd >= 0) ::close(state.fd);
            state.fd = *fd;
        } else {
            state.error = std::move(fd.error());
        }
    });
}

std::optional<std::string> StayAwake::take_error() {
    const std::lock_guard lock(state_->mutex);
    return std::exchange(state_->error, std::nullopt);
}

}  // namespace korvane
