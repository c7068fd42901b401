// The whole program short of its entry point, so that a test build can start it with its
// tools fetched from elsewhere.
#pragma once

#include "tools/tool_context.h"

namespace korvane {

// Decodes the icon, opens the window and runs it until it is closed; returns the exit status
// (1 after writing why the window could not run).
int run_program(const ToolContext& tools = {});

}  // namespace korvane
