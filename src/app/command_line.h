// What korvane is started with: links to queue, given one an argument or in a text file.
//   korvane [URL...] [--from-file FILE]...
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/failure.h"

namespace korvane {

// The most a file of links may hold; a longer one is refused.
inline constexpr std::size_t kMaxLinksFileSize = std::size_t{4} << 20;

// The links of the arguments (the program's name left out), in their order: each argument a
// link, and the links of each --from-file FILE (or --from-file=FILE) as a pasted text's are
// split, with lines that start with '#' left out. "--" ends the options. Error: the argument
// that cannot be taken (an unknown option, a file that cannot be read).
std::expected<std::vector<std::string>, Failure> links_of_arguments(
    const std::vector<std::string>& arguments);

}  // namespace korvane
