/*
 * Copies GLFW's clipboard string at once, because GLFW owns it and may free it later.
 */
#include <GLFW/glfw3.h>

#include "platform/clipboard.h"

namespace korvane {

std::optional<std::string> read_clipboard_text(GLFWwindow* window) {
    const char* text = glfwGetClipboardString(window);
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace korvane
