#include "common/text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(UnquoteWhole, TakesOffTheQuotesOfAWhollyQuotedText) {
    struct Case {
        std::string text;
        std::optional<std::string> inside;
    };
    for (const Case& c : {
             Case{R"("C:\Users\me\Videos")", R"(C:\Users\me\Videos)"},
             Case{"  \"/home/me/My Videos\"\n", "/home/me/My Videos"},
             Case{"\"https://example.org/v?a=1\"", "https://example.org/v?a=1"},
             Case{"\"\"", ""},
             Case{"\"\u4fdd\u5b58\"", "\u4fdd\u5b58"},
             Case{"\"", std::nullopt},
             Case{"", std::nullopt},
             Case{"C:\\Videos", std::nullopt},
             Case{"\"C:\\Videos", std::nullopt},
             Case{"C:\\Videos\"", std::nullopt},
             Case{"\"a\" \"b\"", std::nullopt},  // two quoted runs, not one
             Case{"'C:\\Videos'", std::nullopt},
             Case{"x \"y\"", std::nullopt},
         }) {
        const auto inside = unquote_whole(c.text);
        ASSERT_EQ(inside.has_value(), c.inside.has_value()) << c.text;
        if (inside) {
            EXPECT_EQ(*inside, *c.inside) << c.text;
        }
    }
}

TEST(FillIn, ReplacesNamedGapsAndKeepsEverythingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"item {item} of {count}", "item 3 of 20"},
        {"{count} \u4ef6\u4e2d {item} \u4ef6\u76ee", "20 \u4ef6\u4e2d 3 \u4ef6\u76ee"},
        {"{item}{item}", "33"},
        {"no gaps", "no gaps"},
        {"", ""},
        {"{other} {item}", "{other} 3"},
        {"{", "{"},
        {"}{", "}{"},
        {"{{item}}", "{3}"},
        {"{item", "{item"},
        {"{ item }", "{ item }"},
        {"{}", "{}"},
    };
    for (const auto& [text, filled] : cases)
        EXPECT_EQ(fill_in(text, {{"item", "3"}, {"count", "20"}}), filled) << text;
    // A value is put in as it is, never read for gaps again.
    EXPECT_EQ(fill_in("{a}{b}", {{"a", "{b}"}, {"b", "x"}}), "{b}x");
}

}  // namespace
}  // namespace korvane
