// The program's window: GLFW, an OpenGL 3 context and Dear ImGui around the App.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tools/tool_context.h"

namespace korvane {
class InstanceLock;
}

namespace korvane {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // alpha 255 everywhere
};

// Opens the window, runs frames until it is closed; the error is the toolkit's description.
// The App finds and fetches its tools through tools. With the program folder's lock, a later
// start's request brings the window to the front. SIGTERM, SIGHUP and SIGINT close it as the
// user's close and Quit do. links join the queue before the first frame.
std::expected<void, std::string> run_window(const IconImage& icon, const ToolContext& tools,
                                            InstanceLock* instance = nullptr,
                                            std::vector<std::string> links = {});

}  // namespace korvane
