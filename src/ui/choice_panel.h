// The choices below the card of a probed link: a list's entries with a box each and a field of
// ranges, parts of a video, its chapters as files, exact streams from the "Formats..." table,
// a live stream from its start or an upcoming one waited for.
#pragma once

namespace korvane {

class App;
struct FocusRing;

// The height draw_choice_panel takes at the current width; 0 when it draws nothing.
float choice_panel_height(const App& app);
void draw_choice_panel(App& app, FocusRing& focus);

}  // namespace korvane
