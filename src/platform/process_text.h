// Texts of the Windows process service, kept free of OS headers so that every platform's
// tests check them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// arg as the Microsoft C runtime's parser gives it back unchanged: bare when it has no space,
// tab, line break or double quote and is not empty, otherwise quoted with backslashes escaped.
std::string quote_windows_argument(std::string_view arg);

// The program in quotes (argv[0] knows no escapes; a path holds no quote), then each argument.
std::string windows_command_line(std::string_view program, std::span<const std::string> args);

// "exit code: N", or "exit code: 0x..." in lower-case hex when N is negative as an i32
// (NTSTATUS codes such as 0xc0000005).
std::string windows_exit_code_text(std::uint32_t code);

}  // namespace korvane
