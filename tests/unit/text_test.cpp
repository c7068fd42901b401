/*
 * Pins down small string functions through tables of input and expected output: taking off
 * surrounding quotes, flattening text to one line, filling named gaps, and converting between
 * UTF-8 and UTF-16. The tests share no state, so their order does not matter. Conversion is
 * covered twice: a parameterized suite for text that survives the round trip, and a plain test for
 * malformed input, which does not come back as the same bytes.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(UnquoteWhole, TakesOffTheQuotesOfAWhollyQuotedText) {
    struct Case {
        std::string text;
        std::optional<std::string> inside;
    };
    // An empty pair of quotes gives an empty string, which is a different answer from nullopt: the
    // text was quoted and held nothing. White space outside the quotes is dropped, and single
    // quotes do not count.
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
        // A mismatch ends the test here, so *c.inside below is not read while it is empty.
        ASSERT_EQ(inside.has_value(), c.inside.has_value()) << c.text;
        if (inside) {
            EXPECT_EQ(*inside, *c.inside) << c.text;
        }
    }
}

TEST(AsOneLine, LineBreaksAndTabsInsideBecomeOneSpaceAndGoAtTheEnds) {
    struct Case {
        std::string text;
        std::string line;
    };
    // A run of breaks counts once: \r\n\r\n between two links becomes a single space.
    for (const Case& c : {
             Case{"https://a.example/1\nhttps://a.example/2\n",
                  "https://a.example/1 https://a.example/2"},
             Case{"https://a.example/1\r\nhttps://a.example/2\r\n\r\nhttps://a.example/3",
                  "https://a.example/1 https://a.example/2 https://a.example/3"},
             Case{"a\tb", "a b"},
             Case{"C:\\Videos\r\n", "C:\\Videos"},  // a copied line keeps its exact text
             Case{"  spaced  ", "  spaced  "},      // spaces are the field's own
             Case{"\u4fdd\u5b58\n\u52d5\u753b", "\u4fdd\u5b58 \u52d5\u753b"},
             Case{"\r\n\t", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(as_one_line(c.text), c.line) << c.text;
    }
}

TEST(FillIn, ReplacesNamedGapsAndKeepsEverythingElse) {
    // A gap is a known name directly between braces. In {{item}} the inner pair is replaced and
    // the outer braces stay, giving {3}.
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

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16Conversion : public testing::TestWithParam<Utf16Case> {};

// A case must be well-formed in both encodings, since each side is the expected result of
// converting the other.
TEST_P(Utf16Conversion, BothWays) {
    EXPECT_EQ(utf8_to_utf16(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(utf16_to_utf8(GetParam().utf16), GetParam().utf8);
}

// The lambda turns each case's name into part of the test's name, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Conversion,
    testing::Values(Utf16Case{"empty", "", u""}, Utf16Case{"ascii", "C:\\Windows", u"C:\\Windows"},
                    Utf16Case{"japanese", "動画ツール", u"動画ツール"},
                    Utf16Case{"surrogate_pair", "\xF0\x9F\x8E\xAC", u"\U0001F3AC"},
                    Utf16Case{"last_bmp", "\xEF\xBF\xBF", u"\uFFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Conversion, StrayBytesAndSurrogatesAreKeptAsCharacters) {
    // A byte outside a sequence stands for the character of the same value, as in the log.
    EXPECT_EQ(utf8_to_utf16("a\xE9z"), u"a\u00E9z");
    // The first two bytes of a three-byte sequence: with the third missing, each becomes a
    // character of its own.
    EXPECT_EQ(utf8_to_utf16("\xE3\x81"), u"\u00E3\u0081");
    // Unpaired surrogates have no UTF-8 form.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\uFFFDb");
    // A low surrogate without a high one before it is replaced as well.
    EXPECT_EQ(utf16_to_utf8(std::u16string{char16_t(0xDC00)}), "\uFFFD");
}

}  // namespace
}  // namespace korvane
