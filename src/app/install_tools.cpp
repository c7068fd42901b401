#include "app/app.h"

namespace korvane {

// TODO(tools): run the installer and report it.
void App::install_tools() {}

}  // namespace korvane
