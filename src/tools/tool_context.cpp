#include "tools/tool_context.h"

namespace korvane {

ReleaseSources official_release_sources() {
    // TODO(tools): the real release URLs and checksum locations.
    return {};
}

}  // namespace korvane
