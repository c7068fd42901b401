// The wide command line, split as the C runtime splits it.
#include <windows.h>
// After windows.h
#include <shellapi.h>

#include "platform/program_arguments.h"
#include "platform/win32/wide_text.h"

namespace korvane {

std::vector<std::string> program_arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace korvane
