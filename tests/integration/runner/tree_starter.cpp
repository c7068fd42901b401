// Starts a child tree as the program does (ChildProcess), then waits to be killed: for the test
// that nothing it started outlives it.
//   korvane_tree_starter PROGRAM ARGS...
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::vector<std::string> args(argv + 2, argv + argc);
    auto child = korvane::ChildProcess::start(argv[1], args);
    if (!child) {
        std::fprintf(stderr, "tree_starter: %s\n", child.error().c_str());
        return 1;
    }
    for (;;)
        ::pause();
}
