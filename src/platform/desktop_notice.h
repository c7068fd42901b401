// A word from the system's notification service: a notification area balloon on Windows, the
// desktop's org.freedesktop.Notifications over the session D-Bus on Linux.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvane {

class DesktopNotifier {
  public:
    // clicked: the user clicked a notice shown by this notifier; called on a thread of its own
    // (Linux) or the window's (Windows), so it should only set a flag and wake the window.
    explicit DesktopNotifier(std::function<void()> clicked);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Hands a notice over to be shown; returns at once, never waiting for the service.
    void show(const std::string& title, const std::string& body);
    // Why the last notice could not be shown, once; nullopt when nothing failed since.
    std::optional<std::string> take_error();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace korvane
