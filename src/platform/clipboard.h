// The system clipboard's text: reading it, and how much of it can be put there whole.
// (Writing goes through ImGui's clipboard output.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct GLFWwindow;

namespace korvane {

// The clipboard's Unicode text as UTF-8; nullopt when it holds none or cannot be opened.
std::optional<std::string> read_clipboard_text(GLFWwindow* window);

// The most bytes of UTF-8 text that the window can put on the clipboard. On X11 the window
// hands its text over in one request (GLFW 3.3 does not split it), and a larger one is an X
// error that ends the program.
std::size_t clipboard_text_limit(GLFWwindow* window);

}  // namespace korvane
