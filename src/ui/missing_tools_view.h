// The first start's line at the window's foot: the tools not in korvane's folder yet, and one
// button for them.
#pragma once

namespace korvane {

class App;
struct FocusRing;

// While yt-dlp, FFmpeg or Deno is missing and nothing installs: the line that names them and
// the button that installs just those. Whether it was drawn.
bool draw_missing_tools(App& app, FocusRing& focus);
// The height that line takes, its spacing above included; 0 while it is not drawn.
float missing_tools_height(const App& app);

}  // namespace korvane
