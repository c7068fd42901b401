// WM_ENDSESSION through a procedure put in front of GLFW's own for the window.
#include <windows.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/session_end.h"

namespace korvane {

namespace {

constexpr wchar_t kWatchProperty[] = L"korvane.session_end";

LRESULT CALLBACK watch_session_end(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* watch = static_cast<SessionEndWatch*>(GetPropW(window, kWatchProperty));
    if (!watch) return DefWindowProcW(window, message, wparam, lparam);
    // A zero wparam means the session goes on after all, so that message passes to the earlier
    // procedure like any other.
    if (message == WM_ENDSESSION && wparam) {
        watch->on_end();
        return 0;
    }
    return CallWindowProcW(reinterpret_cast<WNDPROC>(watch->previous), window, message, wparam,
                           lparam);
}

}  // namespace

SessionEndWatch::SessionEndWatch(GLFWwindow* window, std::function<void()> on_end_in)
    : on_end(std::move(on_end_in)), window_(window) {
    const HWND handle = glfwGetWin32Window(window_);
    // The property goes on before the procedure is swapped, since the procedure finds its object
    // through it. It holds this address, so the object must not move while it watches.
    if (!handle || !SetPropW(handle, kWatchProperty, this)) return;
    previous = reinterpret_cast<void*>(
        SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watch_session_end)));
    if (!previous) RemovePropW(handle, kWatchProperty);
}

SessionEndWatch::~SessionEndWatch() {
    const HWND handle = glfwGetWin32Window(window_);
    if (!handle || !previous) return;
    // The earlier procedure returns before the property goes: the other way round, a message in
    // between would find no watch and skip GLFW's handling.
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(handle, kWatchProperty);
}

}  // namespace korvane
