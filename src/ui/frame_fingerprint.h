// What a frame puts on screen, as one number: two frames with the same fingerprint look the
// same, so the second need not be rendered.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace korvane {

// Of the frame's geometry, colours, textures and clip rectangles, and the display's size. A draw
// callback counts by its function and data pointer, which must name all that it draws (as
// add_opaque_fill's do).
std::uint64_t frame_fingerprint(const ImDrawData& frame);

}  // namespace korvane
