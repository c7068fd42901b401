// The arguments the program was started with, as UTF-8 (on Windows from the wide command line,
// so that a link or a file name outside the ANSI code page arrives whole).
#pragma once

#include <string>
#include <vector>

namespace korvane {

// The arguments after the program's name. argc and argv: main's, used where the system gives
// them in UTF-8 already.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace korvane
