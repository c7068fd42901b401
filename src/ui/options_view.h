// The "Options" section of the main window: subtitles, embedded details, cookies, limits and
// what happens when the file is there already. Collapsed until the user opens it.
#pragma once

#include <string_view>

namespace korvane {

class App;
struct FocusRing;

// The section's header, "> Options", small enough to share the top row with the language: a
// row of its own would take the log's last rows from the smallest window. Whether it is open.
bool draw_options_header(const App& app, FocusRing& focus);

// The options of app.settings().options, drawn while the header is open; picker_open: the
// system's picker is up, so no other can open.
// scroll_to: "cookies" or "proxy", the option a failure's fix sent the user to, scrolled into view.
void draw_options_section(App& app, FocusRing& focus, bool picker_open,
                          std::string_view scroll_to = {});

}  // namespace korvane
