// The download queue under the controls: a row per item with its own bar, state and buttons,
// the list's own controls, and the question asked when the window closes with items unfinished.
#pragma once

#include <imgui.h>

#include <cstdint>

#include "localization/catalogue.h"
#include "yt_dlp/diagnosis.h"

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

// Carries out a failure's button (on its row or beside the status) for the item: the App's
// action, and Options opened where the user is to choose.
void take_fix(MainWindow& window, App& app, std::uint64_t item, FixAction action);

// Whether the fix can be carried out now: an install waits until no download runs.
bool fix_can_start(const App& app, FixAction action);

// While window.quit.asking: the question over the window; Quit sets window.quit.confirmed.
void draw_quit_question(MainWindow& window, const App& app);

}  // namespace korvane
