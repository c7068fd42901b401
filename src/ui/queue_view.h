// The download queue under the controls: a row per item with its own bar, state and buttons,
// the list's own controls, and the question asked when the window closes with items unfinished.
#pragma once

#include <imgui.h>

#include "localization/catalogue.h"

namespace korvane {

class App;
struct MainWindow;
struct QueueItem;

// An item's bar: its figures while it runs, and a moving fill while FFmpeg works without
// telling how far it is (which keeps frames coming: window.animating).
void draw_item_bar(MainWindow& window, const QueueItem& item, Language language, ImVec2 size);

// "Downloads at once", "Cancel all" and "Clear finished", at the right end of the line in use.
void draw_queue_controls(App& app);
// The rows, when there are any, at most max_height points tall; whether anything was drawn.
bool draw_queue_rows(MainWindow& window, App& app, float max_height);

// While window.quit.asking: the question over the window; Quit sets window.quit.confirmed.
void draw_quit_question(MainWindow& window, const App& app);

}  // namespace korvane
