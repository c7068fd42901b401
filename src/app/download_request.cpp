#include "app/app.h"

namespace korvane {

// TODO(download): validation, channels and the worker thread.
void App::start_download() {}

void App::cancel_download() {}

}  // namespace korvane
