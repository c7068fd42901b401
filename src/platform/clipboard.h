// Reading the system clipboard's text. (Writing goes through ImGui's clipboard output.)
#pragma once

#include <optional>
#include <string>

struct GLFWwindow;

namespace korvane {

// The clipboard's Unicode text as UTF-8; nullopt when it holds none or cannot be opened.
std::optional<std::string> read_clipboard_text(GLFWwindow* window);

}  // namespace korvane
