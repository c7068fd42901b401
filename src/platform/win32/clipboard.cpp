#include <windows.h>

#include <limits>

#include "platform/clipboard.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

constexpr int kOpenAttempts = 6;  // another program may hold the clipboard for a moment
constexpr DWORD kRetryDelayMs = 5;

class OpenedClipboard {
  public:
    OpenedClipboard() {
        for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
            open_ = OpenClipboard(nullptr) != 0;
            // No sleep follows the last attempt, so a busy clipboard delays the caller by about 5
            // * 5 = 25 ms.
            if (!open_ && attempt + 1 < kOpenAttempts) Sleep(kRetryDelayMs);
        }
    }
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

// Unlocks but does not free: memory from GetClipboardData stays the clipboard's.
class LockedGlobal {
  public:
    explicit LockedGlobal(HANDLE handle) : handle_(handle), data_(GlobalLock(handle)) {}
    ~LockedGlobal() {
        if (data_) GlobalUnlock(handle_);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    const void* data() const { return data_; }
    std::size_t size() const { return GlobalSize(handle_); }

  private:
    HANDLE handle_;
    void* data_;
};

}  // namespace

std::optional<std::string> read_clipboard_text(GLFWwindow*) {
    OpenedClipboard clipboard;
    if (!clipboard.open() || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    HANDLE handle = GetClipboardData(CF_UNICODETEXT);
    if (!handle) return std::nullopt;
    LockedGlobal locked(handle);
    if (!locked.data()) return std::nullopt;

    // The text ends at its first zero or at the end of the block, whichever comes first.
    const auto* wide = static_cast<const wchar_t*>(locked.data());
    // Whole UTF-16 units only: a 9-byte block gives 4, so the scan cannot pass its end.
    const std::size_t capacity = locked.size() / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < capacity && wide[length] != L'\0')
        ++length;
    // Empty text is still a result, unlike nullopt for no readable text.
    if (length == 0) return std::string();
    return to_utf8(std::wstring_view(wide, length));
}

std::size_t clipboard_text_limit(GLFWwindow*) {
    // GLFW hands the text to the clipboard as one global memory block: memory is the limit.
    return std::numeric_limits<std::size_t>::max();
}

}  // namespace korvane
