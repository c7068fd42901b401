// Starts a child tree as the program does (ChildProcess), then waits to be ended: for the test
// that nothing it started outlives it.
//   korvane_tree_starter_win32 PROGRAM ARGS...
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/wide_text.h"

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 2;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i)
        args.push_back(korvane::to_utf8(argv[i]));
    auto child = korvane::ChildProcess::start(std::filesystem::path(argv[1]), args);
    if (!child) return 1;
    ::Sleep(INFINITE);
}
