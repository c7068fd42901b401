#include "app/log_kinds.h"

#include <algorithm>

namespace korvane {

void follow_log(std::vector<LineKind>& kinds, std::string_view text, LineKind kind, bool was_empty,
                const LogTally& before, const LogTally& after) {
    if (was_empty) kinds.clear();
    // An entry of several lines marks each of them.
    const auto added = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    kinds.insert(kinds.end(), added, kind);
    if (!was_empty && after.dropped != before.dropped && after.lines > 0) {
        // The newest lines stay, after one plain line that counts those gone.
        const std::size_t kept = std::min(after.lines - 1, kinds.size());
        kinds.erase(kinds.begin(), kinds.end() - static_cast<std::ptrdiff_t>(kept));
        kinds.insert(kinds.begin(), LineKind::Plain);
    }
    kinds.resize(after.lines, LineKind::Plain);  // an entry cut short keeps fewer lines
}

void follow_drop(std::vector<LineKind>& kinds, const LogTally& before, const LogTally& after) {
    if (after.dropped == before.dropped || after.lines == 0) return;
    const std::size_t kept = std::min(after.lines - 1, kinds.size());
    kinds.erase(kinds.begin(), kinds.end() - static_cast<std::ptrdiff_t>(kept));
    kinds.insert(kinds.begin(), LineKind::Plain);
    kinds.resize(after.lines, LineKind::Plain);
}

}  // namespace korvane
