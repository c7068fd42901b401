// A notification area icon of korvane's own that shows the notice as its balloon (a toast on
// Windows 10 and 11) and goes when the balloon does. A click on the balloon or the icon comes
// back as a message to a message-only window on the window's thread, which GLFW's event loop
// dispatches.
#include "platform/desktop_notice.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "platform/os_error.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

constexpr UINT kIconMessage = WM_APP + 17;
constexpr UINT kIconId = 1;
constexpr wchar_t kClassName[] = L"korvane notices";

// Copies text into a fixed field of the notification data, cut at its size.
template <std::size_t N>
void copy_into(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = to_wide(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.data(), length, field);
    field[length] = L'\0';
}

}  // namespace

struct DesktopNotifier::State {
    std::function<void()> clicked;
    HWND window = nullptr;
    bool icon_shown = false;
    std::optional<std::string> error;

    NOTIFYICONDATAW data() const {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uID = kIconId;
        return icon;
    }

    void remove_icon() {
        if (!icon_shown) return;
        NOTIFYICONDATAW icon = data();
        Shell_NotifyIconW(NIM_DELETE, &icon);
        icon_shown = false;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (state && message == kIconMessage) {
            switch (LOWORD(l)) {
                case NIN_BALLOONUSERCLICK:
                case WM_LBUTTONUP:
                    state->remove_icon();
                    state->clicked();
                    break;
                case NIN_BALLOONTIMEOUT:
                case NIN_BALLOONHIDE:
                    state->remove_icon();
                    break;
                default:
                    break;
            }
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
};

DesktopNotifier::DesktopNotifier(std::function<void()> clicked)
    : state_(std::make_unique<State>()) {
    state_->clicked = std::move(clicked);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &State::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);  // fails harmlessly when a notifier registered it before
    state_->window = CreateWindowExW(0, kClassName, L"korvane", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    if (state_->window)
        SetWindowLongPtrW(state_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
}

DesktopNotifier::~DesktopNotifier() {
    state_->remove_icon();
    if (state_->window) DestroyWindow(state_->window);
}

void DesktopNotifier::show(const std::string& title, const std::string& body) {
    State& state = *state_;
    if (!state.window) {
        state.error = last_os_error_text();
        return;
    }
    NOTIFYICONDATAW icon = state.data();
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    icon.uCallbackMessage = kIconMessage;
    icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));     // korvane.rc's
    if (!icon.hIcon) icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    copy_into(icon.szTip, "korvane");
    copy_into(icon.szInfoTitle, title);
    copy_into(icon.szInfo, body);
    icon.dwInfoFlags = NIIF_INFO;
    const bool shown = Shell_NotifyIconW(state.icon_shown ? NIM_MODIFY : NIM_ADD, &icon) != 0;
    if (!shown) {
        state.error = "the notification area did not take the notice";
        return;
    }
    if (!state.icon_shown) {
        icon.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &icon);
    }
    state.icon_shown = true;
}

std::optional<std::string> DesktopNotifier::take_error() {
    return std::exchange(state_->error, std::nullopt);
}

}  // namespace korvane
