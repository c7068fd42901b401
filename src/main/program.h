// The whole program short of its entry point, so that a test build can start it with its
// tools fetched from elsewhere.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_context.h"

namespace korvane {

// Decodes the icon, opens the window and runs it until it is closed; returns the exit status
// (1 after writing why the window could not run). arguments: the command line's after the
// program's name; its links join the queue, of the korvane running from this folder if any.
int run_program(const ToolContext& tools = {}, const std::vector<std::string>& arguments = {});

}  // namespace korvane
