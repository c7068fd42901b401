// The session's end reaches a Linux program as SIGHUP or SIGTERM, watched by EndRequestWatch.
#include "platform/session_end.h"

namespace korvane {

SessionEndWatch::SessionEndWatch(GLFWwindow* window, std::function<void()> on_end_in)
    : on_end(std::move(on_end_in)), window_(window) {}

SessionEndWatch::~SessionEndWatch() = default;

}  // namespace korvane
