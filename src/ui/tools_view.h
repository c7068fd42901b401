// The tools in the Options section: each one's version and channel, an update the daily check
// found with its button, the way back to the previous copy, and how the tools keep current.
#pragma once

namespace korvane {

class App;
struct FocusRing;

void draw_tools_section(App& app, FocusRing& focus);

}  // namespace korvane
