// The program's window: GLFW, an OpenGL 3 context and Dear ImGui around the App.
#pragma once

#include <expected>
#include <string>

#include "tools/tool_context.h"
#include "ui/window_backend.h"  // IconImage

namespace korvane {
class InstanceLock;
}

namespace korvane {

// Opens the window, runs frames until it is closed; the error is the toolkit's description.
// The App finds and fetches its tools through tools. With the program folder's lock, a later
// start's request brings the window to the front. SIGTERM, SIGHUP and SIGINT close it as the
// user's close and Quit do. links join the queue before the first frame.
std::expected<void, std::string> run_window(const IconImage& icon, const ToolContext& tools,
                                            InstanceLock* instance = nullptr,
                                            std::vector<std::string> links = {});

}  // namespace korvane
