// Keeping the computer from going to sleep while downloads run: SetThreadExecutionState on
// Windows, the login manager's inhibitor (org.freedesktop.login1 Inhibit over the system D-Bus,
// a file descriptor held while it applies) on Linux.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace korvane {

class StayAwake {
  public:
    StayAwake();
    ~StayAwake();  // lets the computer sleep again
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    // Holds the computer awake or lets it sleep again; returns at once (on Linux a thread of
    // its own asks the login manager). why: what the desktop shows as the reason. Asking for
    // what is in force already does nothing.
    void hold(bool awake, const std::string& why);
    bool holding() const { return wanted_; }
    // Why holding failed, once; nullopt when nothing failed since.
    std::optional<std::string> take_error();

    struct State;

  private:
    bool wanted_ = false;
    std::unique_ptr<State> state_;
};

}  // namespace korvane
