// Which of the child's two output streams a line came from.
#pragma once

namespace korvane {

// yt-dlp writes its screen lines, progress and reports to stdout, its errors and warnings to
// stderr.
enum class OutputStream { Stdout, Stderr };

}  // namespace korvane
