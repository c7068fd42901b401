// Large single-coloured areas filled by the graphics driver's clear, not by shading each pixel:
// under a software renderer (Mesa's llvmpipe, a virtual machine's) shading the log's background
// took about 40% of a frame's CPU.
#pragma once

#include <imgui.h>

namespace korvane {

// colour over what the frame's clear colour leaves, as one opaque colour.
ImU32 opaque_over(const ImVec4& colour, const ImVec4& clear);

// Fills min..max (screen points, not clipped further) with an opaque colour when the frame is
// rendered, before what the list draws after this call.
void add_opaque_fill(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 colour);

}  // namespace korvane
