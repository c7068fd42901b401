#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include "platform/clipboard.h"

namespace korvane {

std::optional<std::string> read_clipboard_text(GLFWwindow* window) {
    const char* text = glfwGetClipboardString(window);
    if (!text) return std::nullopt;
    return std::string(text);
}

std::size_t clipboard_text_limit(GLFWwindow*) {
    // GLFW answers a request for the selection with one ChangeProperty of the whole text:
    // 24 bytes of request, 4 more in the long form of BIG-REQUESTS, then the text in 4-byte
    // units. The server's limit is in those units.
    constexpr std::size_t kHeaderUnits = 7;
    Display* display = glfwGetX11Display();
    if (!display) return (4096 - 6) * 4;  // no X connection to ask: what every X server takes
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    const auto limit = static_cast<std::size_t>(units);
    return limit > kHeaderUnits ? (limit - kHeaderUnits) * 4 : 0;
}

}  // namespace korvane
