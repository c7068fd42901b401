// Docks read a launcher entry's progress from the Unity LauncherEntry D-Bus signal, but korvane
// links no D-Bus library (the file manager is asked through gdbus, a child per call, too
// heavy for a few updates a second): the button shows no bar on Linux.
#include "platform/taskbar_progress.h"

namespace korvane {

struct TaskbarButton::System {};

TaskbarButton::TaskbarButton(GLFWwindow* window) : window_(window) {}

TaskbarButton::~TaskbarButton() = default;

void TaskbarButton::show(const TaskbarProgress&) {}

}  // namespace korvane
