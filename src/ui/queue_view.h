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
struct QueueViewState;

// An item's bar: its figures while it runs, and a moving fill while FFmpeg works without
// telling how far it is (which keeps frames coming: window.animating).
void draw_item_bar(MainWindow& window, const QueueItem& item, Language language, ImVec2 size);

// The queue's line: its label, then "Downloads at once", "Cancel all", "Clear finished" and
// "Clear failed" at the right end.
void draw_queue_controls(MainWindow& window, App& app);
// The height the rows take within room: all of them, at most four or half of room unless the
// splitter was moved, at least one row; 0 without rows.
float queue_rows_height(const MainWindow& window, const App& app, float room);
// The least height the rows need beside other panes: two rows, or what there is.
float queue_rows_min_height(const App& app);
// The rows, when there are any, height points tall; whether anything was drawn.
bool draw_queue_rows(MainWindow& window, App& app, float height);
// The bar between the rows and the log; a drag makes the rows taller or shorter, between
// min_height and max_height, from shown_height.
void draw_queue_splitter(MainWindow& window, float shown_height, float min_height,
                         float max_height);
// The rows keep their places (a removed one a gap) until the pointer leaves them.
void hold_row_order(QueueViewState& view, const App& app);

// Carries out a failure's button (on its row or beside the status) for the item: the App's
// action, and Options opened where the user is to choose.
void take_fix(MainWindow& window, App& app, std::uint64_t item, FixAction action);

// Whether the fix can be carried out now: an install waits until no download runs.
bool fix_can_start(const App& app, FixAction action);

// While window.quit.asking: the question over the window; Quit sets window.quit.confirmed.
void draw_quit_question(MainWindow& window, const App& app);

}  // namespace korvane
