// The main window as a view of the App: the frame that draws the App from the view's own
// state (ui/view_state.h) and calls the App's actions. The App knows nothing of it.
#pragma once

#include "ui/context_menu.h"
#include "ui/view_state.h"

namespace korvane {

class App;

// One frame: the App takes its jobs' events, the window is drawn from it (its fields edited
// in place, its actions called), then the App saves settings that changed.
void draw_frame(MainWindow& window, App& app);

}  // namespace korvane
