/*
 * Copies the command line into owned strings, leaving out the program name in argv[0].
 */
#include "platform/program_arguments.h"

namespace korvane {

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace korvane
