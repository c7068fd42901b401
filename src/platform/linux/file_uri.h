// File URIs, as the file manager's D-Bus interface takes them.
#pragma once

#include <filesystem>
#include <string>

namespace korvane {

// An absolute path as a file: URI ("file:///a/b%20c"): its bytes percent-encoded except
// letters, digits, "-._~" and "/", so that any name, quotes and commas among it, passes
// whole through D-Bus texts and argument lists.
std::string file_uri(const std::filesystem::path& file);

}  // namespace korvane
