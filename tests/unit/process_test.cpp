/*
 * Checks the text side of starting a process on Windows: how arguments are quoted and joined into
 * one command line, and how an exit code is worded. Nothing is started, so the tests need no
 * Windows. Quoting is checked twice, first against fixed texts and then by a round trip, in which
 * msvc_split takes apart what windows_command_line built and has to give back the same list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_text.h"

namespace korvane {
namespace {

// How the Microsoft C runtime splits a command line (the rules since 2008), for checking that
// every argument comes back unchanged.
std::vector<std::string> msvc_split(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    // argv[0]: up to the closing quote or the first blank, no escapes.
    std::string program;
    if (line.starts_with('"')) {
        const std::size_t close = line.find('"', 1);
        program = std::string(line.substr(1, close - 1));
        i = close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            program.push_back(line[i++]);
    }
    argv.push_back(program);
    // Blanks are skipped before the test for the end, so trailing blanks add no empty argument. A
    // pair of quotes does add one: the quotes switch quoted on and off, and the empty arg is still
    // pushed.
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\')
                    ++n, ++i;
                // Backslashes are special only before a quote, where each pair gives one. Three
                // and a quote give one backslash and a literal quote. Two and a quote give one
                // backslash, and the quote is left for the next turn, where it opens or closes a
                // quoted run.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) arg.push_back('"'), ++i;
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                // Inside quotes, a doubled quote is one literal quote and the quoted run goes on.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        argv.push_back(arg);
    }
    return argv;
}

TEST(WindowsCommandLine, QuotedOnlyWhenNeeded) {
    struct Case {
        std::string arg;
        std::string quoted;
    };
    // A backslash before a quote is doubled, and a literal quote gets one more. The last case has
    // one backslash before its quote, so three come out: two for the backslash and one for the
    // quote. A trailing backslash is doubled only when a closing quote follows it, as in "ends
    // with".
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"back\\slash\\", "back\\slash\\"},  // no quotes needed: backslashes stay as they are
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"ends with\\", "\"ends with\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, EveryArgumentComesBackUnchanged) {
    const std::vector<std::string> args = {
        "",
        "x",
        "two words",
        "tab\there",
        "\"",
        "\"\"",
        "\\",
        "\\\\",
        "trailing\\",
        "trailing space\\",
        "\\\"",
        "a\\\\\"b c",
        "line\nbreak",
        "C:\\Program Files\\",
        "--",
        "\u65e5\u672c \u8a9e",
        " ",
        "%PATH%",
    };
    const std::string program = "C:\\Users\\me\\korvane\\yt-dlp.exe";
    std::vector<std::string> expected{program};
    // The program comes back as the first entry, split by its own simpler rules, and the arguments
    // follow in order.
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(msvc_split(windows_command_line(program, args)), expected);
}

// The sign is that of the code read as a 32-bit signed number: 0x7fffffff is the last decimal one
// and 0x80000000 the first in hex. Hex digits come out in lower case.
TEST(WindowsExitCode, DecimalOrHexWhenNegative) {
    EXPECT_EQ(windows_exit_code_text(0), "exit code: 0");
    EXPECT_EQ(windows_exit_code_text(1), "exit code: 1");
    EXPECT_EQ(windows_exit_code_text(0x7fffffff), "exit code: 2147483647");
    EXPECT_EQ(windows_exit_code_text(0x80000000), "exit code: 0x80000000");
    EXPECT_EQ(windows_exit_code_text(0xC0000005), "exit code: 0xc0000005");
    EXPECT_EQ(windows_exit_code_text(0xFFFFFFFF), "exit code: 0xffffffff");
}

}  // namespace
}  // namespace korvane
