// ITaskbarList3 over the window's taskbar button. COM is initialised on the window's thread
// for as long as the button is used, and the list is made only once there is progress to show.
#include <shobjidl.h>
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/taskbar_progress.h"
#include "platform/win32/com.h"

namespace korvane {

namespace {

TBPFLAG flag_of(TaskbarState state) {
    switch (state) {
        case TaskbarState::Normal:
            return TBPF_NORMAL;
        case TaskbarState::Indeterminate:
            return TBPF_INDETERMINATE;
        case TaskbarState::Error:
            return TBPF_ERROR;
        case TaskbarState::Paused:
            return TBPF_PAUSED;
        case TaskbarState::None:
            break;
    }
    return TBPF_NOPROGRESS;
}

}  // namespace

// COM for this thread and the taskbar's list, released in the reverse order.
struct TaskbarButton::System {
    ComApartment com;
    ComPtr<ITaskbarList3> list;

    System() {
        if (!com.usable()) return;
        ITaskbarList3* raw_list = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&raw_list))))
            return;
        list.reset(raw_list);
        if (FAILED(list->HrInit())) list.reset();
    }
};

TaskbarButton::TaskbarButton(GLFWwindow* window) : window_(window) {}

TaskbarButton::~TaskbarButton() {
    if (system_) show({});
}

void TaskbarButton::show(const TaskbarProgress& progress) {
    if (!system_) {
        if (progress.state == TaskbarState::None) return;  // nothing shown yet, nothing to clear
        system_ = std::make_unique<System>();
    }
    const HWND handle = glfwGetWin32Window(window_);
    if (!system_->list || !handle) return;
    // Fails harmlessly before the taskbar has made the button.
    system_->list->SetProgressState(handle, flag_of(progress.state));
    if (progress.state != TaskbarState::None && progress.state != TaskbarState::Indeterminate)
        system_->list->SetProgressValue(handle, progress.permille, 1000);
}

}  // namespace korvane
