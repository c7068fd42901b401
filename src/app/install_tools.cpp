#include "app/app.h"
#include "tools/installer.h"

namespace korvane {

// Runs on the UI thread and holds the window until every download has finished.
void App::install_tools() {
    const Language lang = language;
    status = tr(lang, "installing_tools");
    append_log(status);
    auto lines = install_all_tools(lang, services.tools);
    if (!lines) {
        status = std::string(tr(lang, "install_tools_failed")) + " " + lines.error();
        append_log(status);
        return;
    }
    for (const std::string& line : *lines)
        append_log(line);
    status = tr(lang, "install_tools_complete");
}

}  // namespace korvane
