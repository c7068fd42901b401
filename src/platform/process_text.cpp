#include "platform/process_text.h"

#include <charconv>

namespace korvane {

std::string quote_windows_argument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: double them there and escape the quote.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote follows; backslashes before it must be doubled too.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windows_command_line(std::string_view program, std::span<const std::string> args) {
    std::string line = "\"";
    line.append(program);
    line.push_back('"');
    for (const auto& arg : args) {
        line.push_back(' ');
        line += quote_windows_argument(arg);
    }
    return line;
}

std::string windows_exit_code_text(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) >= 0) return "exit code: " + std::to_string(code);
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
    return "exit code: 0x" + std::string(digits, end);
}

}  // namespace korvane
