#include "platform/console.h"

#include <cstdio>

namespace korvane {

void write_error_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void show_start_message(std::string_view text) {
    write_error_line(text);
}

}  // namespace korvane
