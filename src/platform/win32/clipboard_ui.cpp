#include "platform/clipboard.h"

namespace korvane {

// Placeholder until the Win32 clipboard reader lands; pasting then finds nothing.
std::optional<std::string> read_clipboard_text(GLFWwindow*) {
    return std::nullopt;
}

}  // namespace korvane
