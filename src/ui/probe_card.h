// The card under the URL: what the link holds, read before a download; and the quality list
// made from it.
#pragma once

namespace korvane {

class App;
struct FocusRing;

// The card below the log: the picture, title, uploader and duration, a list's title and
// count, or why the link could not be read; nothing while nothing is known. Below the log, so
// that no control moves under the pointer when a probe ends.
void draw_probe_card(const App& app);

// The height draw_probe_card will take at the current width, the gap above it included; 0
// when it draws nothing.
float probe_card_height(const App& app);

// The quality list of a probed link for the chosen format; false, drawing nothing, when the
// link has not been probed (the fixed list is drawn instead).
bool draw_probed_quality_combo(App& app, FocusRing& focus);

}  // namespace korvane
