// The window's taskbar button showing how far the downloads have come: a bar drawn over the
// button on Windows (ITaskbarList3). Linux has no counterpart here: nothing is shown.
#pragma once

#include <cstdint>
#include <memory>

struct GLFWwindow;

namespace korvane {

enum class TaskbarState : std::uint8_t { None, Normal, Indeterminate, Error, Paused };

struct TaskbarProgress {
    TaskbarState state = TaskbarState::None;
    std::uint16_t permille = 0;  // of Normal, Error and Paused: how far, 0..1000

    bool operator==(const TaskbarProgress&) const = default;
};

// The button of one window; made, used and destroyed on the window's thread.
class TaskbarButton {
  public:
    explicit TaskbarButton(GLFWwindow* window);
    ~TaskbarButton();  // leaves the button without a bar
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;

    // Shows progress; a failure (no taskbar, no button yet) shows nothing and is not an error.
    void show(const TaskbarProgress& progress);

  private:
    struct System;  // what the system needs, made at the first progress to show
    GLFWwindow* window_;
    std::unique_ptr<System> system_;
};

}  // namespace korvane
