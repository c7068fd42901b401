// The first start's line: the tools not in korvane's folder yet, and one button for them.
#pragma once

namespace korvane {

class App;

// While yt-dlp, FFmpeg or Deno is missing and nothing installs: the line that names them and
// the button that installs just those. Whether it was drawn.
bool draw_missing_tools(App& app);

}  // namespace korvane
