#include "platform/end_request.h"

#include <windows.h>

#include <mutex>

namespace korvane {

namespace {

std::mutex watch_mutex;
std::function<void()>* watch_callback = nullptr;  // the live watch's on_end, under watch_mutex

// Runs on a thread the system starts for the event. A window program started from a console
// gets these; the session's end reaches it as the close of its window.
BOOL WINAPI note_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const std::lock_guard lock(watch_mutex);
    if (!watch_callback) return FALSE;
    (*watch_callback)();
    return TRUE;
}

}  // namespace

struct EndRequestWatch::Impl {
    std::function<void()> on_end;
};

EndRequestWatch::EndRequestWatch(std::function<void()> on_end)
    : impl_(std::make_unique<Impl>(Impl{std::move(on_end)})) {
    {
        const std::lock_guard lock(watch_mutex);
        watch_callback = &impl_->on_end;
    }
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

EndRequestWatch::~EndRequestWatch() {
    SetConsoleCtrlHandler(note_console_event, FALSE);
    const std::lock_guard lock(watch_mutex);
    watch_callback = nullptr;
}

}  // namespace korvane
