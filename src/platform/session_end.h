// The user's session ending while the window is open. On Windows a logoff or shutdown sends the
// window WM_ENDSESSION and ends the process as soon as the window has answered it, so what the
// program does at its close must be done inside that answer. On Linux the session's end
// arrives as SIGHUP or SIGTERM (see end_request.h): nothing to do here.
#pragma once

#include <functional>

struct GLFWwindow;

namespace korvane {

// While it lives, on_end runs on the window's thread, inside the system's message, when the
// session ends; the process may be ended as soon as it returns. Made and dropped on the
// window's thread.
class SessionEndWatch {
  public:
    SessionEndWatch(GLFWwindow* window, std::function<void()> on_end);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // The window's own handling of the system's messages, before this watch's (Windows).
    void* previous = nullptr;
    std::function<void()> on_end;

  private:
    GLFWwindow* window_;
};

}  // namespace korvane
