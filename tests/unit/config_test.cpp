/*
 * Checks how settings travel between an AppConfig and config.json. Parsing tests hand text to
 * parse_config, which gives a whole record or nothing; writing tests look at the text of
 * serialize_config and read it back. The file tests run save_config and load_config in a temporary
 * folder, where a config.json that cannot be read is moved to config.json.bad and reported in the
 * loaded record's rejected member. Their steps depend on order: a rejected file that could not be
 * moved blocks saving until its content reads again.
 */
#include "settings/config.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/file_replace.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

struct RejectCase {
    // Becomes part of the test's name through the lambda that ends the suite, so it must be unique
    // and made of letters, digits and underscores.
    const char* name;
    const char* text;
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; it exists so that each row of the table runs and fails as a test of its own.
class ConfigRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ConfigRejects, WholeFile) {
    // One bad member costs the whole record. In size_nested_pair_then_member the video_format
    // after the bad pair is fine, and still nothing is returned.
    EXPECT_EQ(parse_config(GetParam().text), std::nullopt);
}

// The rows go from broken JSON through repeated members, where null and unknown ones count too, to
// wrong types, window values that are not exactly two numbers, and downloads_at_once outside 1 to
// 4. 3.5e38 is just above the largest float, about 3.4028235e38. A byte-order mark is refused here
// although load_config accepts one in a file, so the mark has to be dropped before the text gets
// to parse_config.
INSTANTIATE_TEST_SUITE_P(
    ReadingRules, ConfigRejects,
    testing::Values(RejectCase{"empty", ""}, RejectCase{"open_brace_only", "{"},
                    RejectCase{"trailing_text", "{} x"}, RejectCase{"two_objects", "{}{}"},
                    RejectCase{"top_level_array", "[]"}, RejectCase{"top_level_string", "\"a\""},
                    RejectCase{"top_level_null", "null"},
                    RejectCase{"duplicate_member",
                               R"({"video_format": "mp4", "video_format": "mkv"})"},
                    RejectCase{"duplicate_null_member", R"({"last_url": null, "last_url": null})"},
                    RejectCase{"duplicate_unknown_member", R"({"x": 1, "x": 2})"},
                    RejectCase{"format_is_number", R"({"video_format": 5})"},
                    RejectCase{"url_is_bool", R"({"last_url": true})"},
                    RejectCase{"url_is_object", R"({"last_url": {}})"},
                    RejectCase{"language_capital", R"({"language": "English"})"},
                    RejectCase{"language_other", R"({"language": "french"})"},
                    RejectCase{"language_number", R"({"language": 0})"},
                    RejectCase{"size_three", R"({"window_size": [1, 2, 3]})"},
                    RejectCase{"size_one", R"({"window_size": [1]})"},
                    RejectCase{"size_empty", R"({"window_size": []})"},
                    RejectCase{"position_null_element", R"({"window_position": [1, null]})"},
                    RejectCase{"position_string_element", R"({"window_position": ["1", 2]})"},
                    RejectCase{"position_nested", R"({"window_position": [[1], 2]})"},
                    RejectCase{"position_nested_pair", R"({"window_position": [[1, 2]]})"},
                    RejectCase{"size_nested_pair_then_member",
                               R"({"window_size": [[1, 2]], "video_format": "mp4"})"},
                    RejectCase{"size_two_nested_pairs", R"({"window_size": [[1, 2], [3, 4]]})"},
                    RejectCase{"size_nested_empty", R"({"window_size": [[], 1]})"},
                    // Numbers that no float holds are of the wrong type for a window pair.
                    RejectCase{"position_too_large", R"({"window_position": [1e39, 0]})"},
                    RejectCase{"position_too_negative", R"({"window_position": [0, -1e39]})"},
                    RejectCase{"size_far_too_large", R"({"window_size": [1, 1e400]})"},
                    RejectCase{"size_integer_too_large",
                               R"({"window_size": [1000000000000000000000000000000000000000, 1]})"},
                    RejectCase{"size_just_past_float_max", R"({"window_size": [3.5e38, 1]})"},
                    RejectCase{"position_object", R"({"window_position": {"x": 1}})"},
                    RejectCase{"at_once_zero", R"({"downloads_at_once": 0})"},
                    RejectCase{"at_once_five", R"({"downloads_at_once": 5})"},
                    RejectCase{"at_once_half", R"({"downloads_at_once": 1.5})"},
                    RejectCase{"at_once_text", R"({"downloads_at_once": "2"})"},
                    RejectCase{"check_text", R"({"check_tool_updates": "yes"})"},
                    RejectCase{"by_itself_number", R"({"update_tools_by_itself": 1})"},
                    RejectCase{"channel_number", R"({"yt_dlp_channel": 2})"},
                    RejectCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
                    RejectCase{"comment", "{} // note"}, RejectCase{"single_quotes", "{'a': 1}"},
                    RejectCase{"vertical_tab_space", "{\v}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Config, AcceptsOddButValidFiles) {
    EXPECT_EQ(parse_config("{}"), AppConfig{});
    // Blanks, tabs and line ends are the white space JSON allows; the vertical tab in the table
    // above is not among them.
    EXPECT_EQ(parse_config(" \t\r\n{ } \n"), AppConfig{});

    // Unknown members of every JSON type are passed over. video_format stands last, so it is found
    // only if the reader gets past the nested values correctly.
    const auto nested = parse_config(R"({
        "extra": {"a": [1, {"b": [null, true, "x", {"c": {}}]}], "d": -1.5e3},
        "also": [[[]]], "flag": false, "nothing": null,
        "video_format": "webm"})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->video_format, "webm");

    // A null counts as an absent member and is no error, whatever type the member has otherwise.
    const auto nulls = parse_config(R"({"output_directory": null, "window_size": null,
        "language": null, "last_url": ""})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->output_directory, std::nullopt);
    EXPECT_EQ(nulls->window_size, std::nullopt);
    EXPECT_EQ(nulls->language, std::nullopt);
    EXPECT_EQ(nulls->last_url, "");  // an empty string is present

    const auto numbers = parse_config(
        R"({"window_position": [100, 200], "window_size": [6.6e2, -0.5], "language": "japanese",
            "video_quality": "720p\u00e9\"\\\n", "last_url": "\u65e5\ud83d\ude00"})");
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->window_position, (std::array<float, 2>{100.0f, 200.0f}));
    EXPECT_EQ(numbers->window_size, (std::array<float, 2>{660.0f, -0.5f}));
    EXPECT_EQ(numbers->language, Language::Japanese);
    EXPECT_EQ(numbers->video_quality, "720p\xC3\xA9\"\\\n");
    EXPECT_EQ(numbers->last_url, "\xE6\x97\xA5\xF0\x9F\x98\x80");

    // A file from before the queue has no "downloads_at_once"; one written since has 1 to 4.
    EXPECT_EQ(parse_config(R"({"video_format": "mp4"})")->downloads_at_once, std::nullopt);
    EXPECT_EQ(parse_config(R"({"downloads_at_once": 4})")->downloads_at_once, 4);
    // 1.0 is a whole number in another spelling and is taken as 1, while 1.5 is rejected in the
    // table above.
    EXPECT_EQ(parse_config(R"({"downloads_at_once": 1.0})")->downloads_at_once, 1);
}

TEST(Config, NumbersThatAFloatHolds) {
    struct Case {
        const char* text;
        float value;
    };
    // The edges of what is accepted: a number too small for a float becomes zero with its sign
    // kept, the two largest finite floats pass, and integers at the 64-bit limits are read as
    // floats.
    const Case cases[] = {
        {"1e-50", 0.0f},  // too small: rounds to zero, as any number rounds to a float
        {"-1e-50", -0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"-3.4028235e38", std::numeric_limits<float>::lowest()},
        {"1e38", 1e38f},
        {"18446744073709551615", 18446744073709551615.0f},
        {"-9223372036854775808", -9223372036854775808.0f},
    };
    for (const Case& c : cases) {
        // The number under test is the first of the pair and 1 only fills the second place, as in
        // {"window_size": [1e-50, 1]}.
        const auto config = parse_config(std::string(R"({"window_size": [)") + c.text + R"(, 1]})");
        ASSERT_TRUE(config) << c.text;
        // Compared as bits because 0.0f == -0.0f is true, so a plain comparison would not notice
        // the lost sign of "-1e-50".
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*config->window_size)[0]),
                  std::bit_cast<std::uint32_t>(c.value))
            << c.text;
    }
    // A number no float holds inside an unknown member does not matter.
    EXPECT_TRUE(parse_config(R"({"other": [1e39, [[-1e39]]], "video_format": "mp4"})"));
}

// Whatever the record holds, what is written reads back, and no member costs another.
TEST(Config, WhatIsWrittenReadsBack) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // JSON has no spelling for infinity or NaN, so the first three pairs cannot be written. The
    // last two are finite extremes and must survive.
    const std::array<float, 2> pairs[] = {
        {kInf, 1.0f},
        {1.0f, -kInf},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()},
        {std::numeric_limits<float>::denorm_min(), -0.0f}};
    for (const auto& pair : pairs) {
        AppConfig config;
        config.output_directory = "/v";
        config.last_url = "https://a";
        config.window_position = pair;
        // This pair and the other members set here stay the same in each round, to show that a
        // window_position that cannot be written takes nothing else with it.
        config.window_size = {660.0f, 540.0f};
        config.language = Language::Japanese;
        const auto back = parse_config(serialize_config(config));
        ASSERT_TRUE(back) << serialize_config(config);
        // One value that is not finite drops both: {infinity, 1} comes back as absent, not as half
        // a pair.
        const bool finite = std::isfinite(pair[0]) && std::isfinite(pair[1]);
        EXPECT_EQ(back->window_position.has_value(), finite);
        // Needed for the NaN pair, which would not equal itself even if it had been kept.
        if (finite) {
            EXPECT_EQ(back->window_position, pair);
        }
        EXPECT_EQ(back->window_size, config.window_size);
        EXPECT_EQ(back->output_directory, "/v");
        EXPECT_EQ(back->last_url, "https://a");
        EXPECT_EQ(back->language, Language::Japanese);
    }
}

// The tools' settings are written only when set, and read back as they were.
TEST(Config, ToolSettingsReadBack) {
    AppConfig config;
    // Searching for "tool" alone works because none of the seven members that are written even
    // when unset has it in its name.
    EXPECT_EQ(serialize_config(config).find("tool"), std::string::npos);
    config.check_tool_updates = false;
    config.update_tools_by_itself = true;
    config.yt_dlp_channel = "nightly";
    // Held as text although it is all digits, so it must come back as the same string and not as a
    // number.
    config.last_tool_check = "1767500000";
    const std::string text = serialize_config(config);
    EXPECT_NE(text.find("\"check_tool_updates\": false"), std::string::npos) << text;
    EXPECT_NE(text.find("\"yt_dlp_channel\": \"nightly\""), std::string::npos) << text;
    const auto back = parse_config(text);
    ASSERT_TRUE(back);
    // Also covers update_tools_by_itself and last_tool_check, which the searches in the text leave
    // out.
    EXPECT_EQ(*back, config);
}

// Every format and quality the window offers, the audio formats among them, reads back as
// it was written.
TEST(Config, EveryOfferedFormatReadsBack) {
    // Runs all 36 pairs of the 6 formats and 6 qualities. The reader does not limit video_format
    // to this list: another test here reads back "flv".
    for (const char* format : {"mp4", "webm", "mkv", "avi", "mp3", "m4a"}) {
        for (const char* quality : {"best", "1080p", "720p", "480p", "360p", "worst"}) {
            AppConfig config;
            config.video_format = format;
            config.video_quality = quality;
            const auto back = parse_config(serialize_config(config));
            ASSERT_TRUE(back) << format << " " << quality;
            EXPECT_EQ(back->video_format, format);
            EXPECT_EQ(back->video_quality, quality);
        }
    }
}

// Text that is not UTF-8 is never written: the previous file stays whole and readable.
TEST(Config, SaveRefusesTextThatIsNotUtf8) {
    struct Case {
        // A pointer to the member lets one loop spoil each text in turn; name is what the
        // failure's message must begin with.
        std::optional<std::string> AppConfig::*member;
        const char* name;
    };
    const Case cases[] = {{&AppConfig::output_directory, "output_directory"},
                          {&AppConfig::video_format, "video_format"},
                          {&AppConfig::video_quality, "video_quality"},
                          {&AppConfig::last_url, "last_url"}};
    test::TempDir dir;
    const auto file = dir / "config.json";
    // The good file on disk. Each refused save below is checked against it, so it has to be saved
    // before the loop.
    AppConfig first;
    first.video_format = "webm";
    ASSERT_TRUE(save_config(first, file));
    for (const Case& c : cases) {
        // Four ways to break UTF-8: a three-byte character cut after two bytes, a byte that UTF-8
        // does not use, an overlong form of '/', and an encoded surrogate half. The third is split
        // into two literals because "\xAFb" would be read as one longer hex escape.
        for (const char* bad : {"/home/u/\xE5\x8B", "\xFF",
                                "a\xC0\xAF"
                                "b",
                                "\xED\xA0\x80"}) {
            // Starts from the good record each time, so that only one member is bad and the
            // message can name no other.
            AppConfig next = first;
            next.*c.member = bad;
            const auto saved = save_config(next, file);
            ASSERT_FALSE(saved) << c.name;
            EXPECT_EQ(failure_text(Language::English, saved.error()),
                      std::string(c.name) + " is not valid UTF-8 text");
            EXPECT_EQ(load_config(file), first);
        }
    }
    // The one entry is config.json: the refused saves left no temporary file, and the loads
    // between them moved nothing aside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Config, WritesTheDocumentedForm) {
    AppConfig config;
    config.output_directory = "D:\\Videos";
    config.video_format = "mp4";
    config.video_quality = "best";
    config.window_position = {120.0f, 80.0f};
    config.window_size = {660.0f, 540.0f};
    config.language = Language::English;
    config.downloads_at_once = 3;
    // Fixes the exact text: the order of the members, two blanks of indent, each number of a pair
    // on its own line, ".0" after a whole float and no line end after the last brace. last_url is
    // not set here and is written as null, not left out.
    EXPECT_EQ(serialize_config(config),
              "{\n"
              "  \"output_directory\": \"D:\\\\Videos\",\n"
              "  \"video_format\": \"mp4\",\n"
              "  \"video_quality\": \"best\",\n"
              "  \"last_url\": null,\n"
              "  \"window_position\": [\n"
              "    120.0,\n"
              "    80.0\n"
              "  ],\n"
              "  \"window_size\": [\n"
              "    660.0,\n"
              "    540.0\n"
              "  ],\n"
              "  \"language\": \"english\",\n"
              "  \"downloads_at_once\": 3\n"
              "}");

    // "Downloads at once" came with the queue: like the options, it is written only when set.
    EXPECT_EQ(serialize_config(AppConfig{}),
              "{\n  \"output_directory\": null,\n  \"video_format\": null,\n"
              "  \"video_quality\": null,\n  \"last_url\": null,\n  \"window_position\": null,\n"
              "  \"window_size\": null,\n  \"language\": null\n}");
}

TEST(Config, WritesEscapesAndNumbers) {
    AppConfig config;
    // The length is the 16 bytes of the literal: ten up to the tab, three for \x01, \x1f and \x7f,
    // and three for the Japanese character. It must change with the text.
    config.last_url = std::string("a\"b\\c\b\f\n\r\t\x01\x1f\x7f\xE6\x97\xA5", 16);
    config.window_position = {0.1f, -3.25f};
    // The second value cannot be written, so this pair tests that the good 1e20 beside it is given
    // up too.
    config.window_size = {1e20f, std::numeric_limits<float>::infinity()};
    config.language = Language::Japanese;
    const std::string text = serialize_config(config);
    EXPECT_NE(text.find(R"("last_url": "a\"b\\c\b\f\n\r\t\u0001\u001f)"
                        "\x7f\xE6\x97\xA5\",\n"),
              std::string::npos)
        << text;
    // A float is written with as few digits as bring it back: 0.1f gives 0.1 and not the longer
    // decimal value that it really holds.
    EXPECT_NE(text.find("    0.1,\n    -3.25\n"), std::string::npos) << text;
    // A pair that no file holds is written as absent, so the file still reads back.
    EXPECT_NE(text.find("\"window_size\": null,\n"), std::string::npos) << text;
    // language ends the object because the members that follow it are written only when set, and
    // none is set here.
    EXPECT_TRUE(text.ends_with("\"language\": \"japanese\"\n}")) << text;
    const auto back = parse_config(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->window_position, config.window_position);
    EXPECT_EQ(back->window_size, std::nullopt);
    EXPECT_EQ(back->last_url, config.last_url);

    // With both values finite the pair is written. 1e20f takes the exponent form and gets no ".0",
    // unlike 660.0 in the test above.
    config.window_size = {1e20f, 2.5f};
    EXPECT_NE(serialize_config(config).find("    1e+20,\n    2.5\n"), std::string::npos);
}

TEST(Config, RoundTripKeepsTextsAndFloatBits) {
    AppConfig config;
    config.output_directory = "/home/ユーザー/動画";
    config.video_format = "flv";
    // An empty text is a value and must not come back as absent.
    config.video_quality = "";
    // The blanks at both ends belong to the text; neither writing nor reading trims them.
    config.last_url = "  https://example.invalid/watch?v=1  ";
    config.window_position = {std::bit_cast<float>(0x3DCCCCCDu), 1.0e-38f};
    config.window_size = {std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min()};
    config.language = Language::Japanese;
    const auto back = parse_config(serialize_config(config));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, config);
    // Bits are a stricter check than the == above, which takes 0.0 and -0.0 as equal.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back->window_position)[i]),
                  std::bit_cast<std::uint32_t>((*config.window_position)[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back->window_size)[i]),
                  std::bit_cast<std::uint32_t>((*config.window_size)[i]));
    }
}

TEST(Config, LoadAndSaveFiles) {
    test::TempDir dir;
    // The folder "sub" does not exist yet, so the first load meets a missing folder as well as a
    // missing file. That gives the default settings.
    const auto file = dir / "sub" / "config.json";
    EXPECT_EQ(load_config(file), AppConfig{});  // no file

    AppConfig config;
    config.video_format = "mkv";
    config.window_size = {660.0f, 540.0f};
    ASSERT_TRUE(save_config(config, file));  // creates the missing folder
    EXPECT_EQ(load_config(file), config);
    // The file ends with the closing brace: saving adds no line end.
    EXPECT_EQ(test::read_file(file).back(), '}');

    // A load that rejects the file moves it aside, so the next write starts a new config.json.
    // Both bad files give the defaults, not the "mkv" saved before.
    test::write_file(file, "{\"video_format\": \"\xFF\"}");  // not UTF-8
    EXPECT_EQ(load_config(file), AppConfig{});
    test::write_file(file, "{\"video_format\": \"mkv\"} trailing");
    EXPECT_EQ(load_config(file), AppConfig{});
}

// config.json as a file: what is read, and what is rejected and kept as config.json.bad.
struct FileCase {
    // Used in the test's name like RejectCase's, so the same limits on its characters hold.
    const char* name;
    // A std::string and not a const char*, because the UTF-16 case has zero bytes in it that would
    // end a C string early.
    std::string bytes;
    std::optional<std::string> video_format;  // as read; nullopt: the file is rejected
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// A file of exactly size bytes that holds {"video_format": "mkv"}, blanks after it.
std::string padded_to(std::size_t size) {
    std::string text = R"({"video_format": "mkv"})";
    // JSON allows blanks after the object, so the size alone decides whether such a file is read.
    // size must be at least the 23 bytes of the object, or resize would cut it.
    text.resize(size, ' ');
    return text;
}

class ConfigFiles : public testing::TestWithParam<FileCase> {};

// Each case ends in one of two states: read and left untouched, or replaced by the defaults with
// its bytes now in config.json.bad.
TEST_P(ConfigFiles, ReadOrKeptAside) {
    const FileCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "config.json";
    test::write_file(file, c.bytes);
    const LoadedConfig loaded = load_config(file);
    if (c.video_format) {
        EXPECT_EQ(loaded.video_format, c.video_format);
        EXPECT_EQ(loaded.rejected, std::nullopt);
        // Reading does not rewrite the file: even a byte-order mark that was skipped is still
        // there afterwards.
        EXPECT_EQ(test::read_file(file), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(dir / "config.json.bad"));
        return;
    }
    // This compares the settings alone. The rejection is not part of the comparison, so it needs
    // the check of its own that follows.
    EXPECT_EQ(loaded, AppConfig{});
    ASSERT_TRUE(loaded.rejected);
    EXPECT_TRUE(loaded.rejected->bad_file == dir / "config.json.bad");
    // keep_error is set when the move fails; nullopt means that bad_file really holds the rejected
    // text.
    EXPECT_EQ(loaded.rejected->keep_error, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(test::read_file(dir / "config.json.bad"), c.bytes);
}

// A single leading mark is dropped and the rest is parsed. With the mark alone nothing is left,
// and with two the second stands where JSON must begin, so both are rejected. The UTF-16 text
// gives its length, 6, to keep its zero bytes. The size cap is inclusive: kMaxConfigFileSize bytes
// are read, one more is not.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFiles,
    testing::Values(
        // Notepad starts UTF-8 with a byte order mark.
        FileCase{"byte_order_mark", "\xEF\xBB\xBF{\"video_format\": \"mkv\"}", "mkv"},
        FileCase{"byte_order_mark_only", "\xEF\xBB\xBF", std::nullopt},
        FileCase{"two_byte_order_marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", std::nullopt},
        FileCase{"utf16_byte_order_mark", std::string("\xFF\xFE{\0}\0", 6), std::nullopt},
        FileCase{"duplicate_member", R"({"video_format": "mkv", "video_format": "mkv"})",
                 std::nullopt},
        FileCase{"float_overflow", R"({"video_format": "mkv", "window_position": [1e39, 0]})",
                 std::nullopt},
        FileCase{"nested_window_pair", R"({"video_format": "mkv", "window_size": [[1, 2]]})",
                 std::nullopt},
        FileCase{"not_utf8", "{\"video_format\": \"mkv\", \"x\": \"\xC0\xAF\"}", std::nullopt},
        FileCase{"empty", "", std::nullopt},
        FileCase{"at_the_size_cap", padded_to(kMaxConfigFileSize), "mkv"},
        FileCase{"one_byte_over_the_size_cap", padded_to(kMaxConfigFileSize + 1), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A config.json of 1 GiB (sparse) is moved aside as it is; nothing of it is held in memory.
TEST(Config, HugeFileIsKeptAsItIs) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    test::write_file(file, R"({"video_format": "mkv"})");
    // Growing the file fills it with zero bytes after a complete, valid object. A reader that
    // stopped at the end of that object would wrongly take "mkv" from it.
    std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
    const LoadedConfig loaded = load_config(file);
    EXPECT_EQ(loaded, AppConfig{});
    ASSERT_TRUE(loaded.rejected);
    EXPECT_EQ(loaded.rejected->keep_error, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The full size, 1,073,741,824 bytes, shows that the file was moved whole and not cut to what
    // a reader would take.
    EXPECT_EQ(std::filesystem::file_size(dir / "config.json.bad"), std::uintmax_t{1} << 30);
}

// The newest rejected file replaces an older config.json.bad; saves then write a new
// config.json and leave config.json.bad alone.
TEST(Config, NewestRejectedFileReplacesTheOlderBad) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    const auto bad = dir / "config.json.bad";
    test::write_file(bad, "older");
    // Well-formed JSON with a language that is not offered, so it is the value and not the syntax
    // that gets it rejected.
    test::write_file(file, "{\"language\": \"french\"}");
    EXPECT_TRUE(load_config(file).rejected);
    EXPECT_EQ(test::read_file(bad), "{\"language\": \"french\"}");

    AppConfig config;
    config.video_format = "webm";
    // The load has moved the rejected file away, so nothing unreadable is in the way and this save
    // may create a new config.json.
    ASSERT_TRUE(save_config(config, file));
    EXPECT_EQ(load_config(file), config);
    EXPECT_EQ(test::read_file(bad), "{\"language\": \"french\"}");

    // A second round: the good file just saved is spoiled, and its load must replace the
    // config.json.bad left by the first round.
    test::write_file(file, "{");
    EXPECT_TRUE(load_config(file).rejected);
    EXPECT_EQ(test::read_file(bad), "{");
    // Only config.json.bad is left, because the last load moved config.json onto it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// When the rejected file cannot be moved aside (here a folder is in the way), it stays in place
// and no save replaces it; once it reads again, saves go on.
TEST(Config, RejectedFileThatCannotBeKeptIsNeverReplaced) {
    test::TempDir dir;
    const auto file = dir / "config.json";
    // A folder with something in it stands at the target's name, so moving a file onto it fails.
    std::filesystem::create_directories(dir / "config.json.bad" / "in-the-way");
    const std::string rejected = R"({"video_format": "mkv", "video_format": "webm"})";
    test::write_file(file, rejected);
    // The system's own text for the failed move ("Is a directory (os error 21)" on Linux).
    test::write_file(dir / "probe", "x");
    // Makes the same kind of move fail on purpose to learn the system's own words for it. The
    // expected keep_error then needs no text for each platform.
    const auto onto_folder = replace_file(dir / "probe", dir / "config.json.bad");
    ASSERT_FALSE(onto_folder);

    const LoadedConfig loaded = load_config(file);
    EXPECT_EQ(loaded, AppConfig{});
    ASSERT_TRUE(loaded.rejected);
    // The reason for the failed move is passed on unchanged, and the rejected file must still be
    // at its old place with its old bytes.
    EXPECT_EQ(loaded.rejected->keep_error, onto_folder.error());
    EXPECT_EQ(test::read_file(file), rejected);

    AppConfig config;
    config.video_format = "avi";
    // Saving now would destroy the user's only copy of the settings, so save_config refuses for as
    // long as the file in place cannot be read.
    const auto saved = save_config(config, file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(failure_text(Language::English, saved.error()),
              "config.json could not be read, so it is left as it is");
    EXPECT_EQ(test::read_file(file), rejected);

    test::write_file(file, R"({"video_format": "webm"})");  // mended by hand
    // No load comes between the mending and this save, so what counts is the file's present
    // content and not the earlier rejection.
    ASSERT_TRUE(save_config(config, file));
    EXPECT_EQ(load_config(file), config);
}

TEST(Config, RejectedFileIsToldInBothLanguages) {
    RejectedConfig kept;
    kept.bad_file = std::filesystem::path("korvane") / "config.json.bad";
    // Built through path as well, so that the expected text has the platform's own separator
    // between folder and file.
    const std::string shown = (std::filesystem::path("korvane") / "config.json.bad").string();
    EXPECT_EQ(rejected_config_text(Language::English, kept),
              "config.json could not be read, so the default settings are used; the file was "
              "kept as " +
                  shown + ".");
    EXPECT_EQ(rejected_config_text(Language::Japanese, kept),
              "config.json を読み込めなかったため、既定の設定を使います。元のファイルは " + shown +
                  " として残しました。");

    RejectedConfig stuck = kept;
    // Setting keep_error is what selects the other text: the file stays where it is, and the
    // reason stands in brackets after the name it could not be given.
    stuck.keep_error = "Access is denied. (os error 5)";
    EXPECT_EQ(rejected_config_text(Language::English, stuck),
              "config.json could not be read, so the default settings are used. It could not be "
              "kept as " +
                  shown +
                  " (Access is denied. (os error 5)), so it stays as it is and the settings are "
                  "not saved over it.");
    EXPECT_EQ(rejected_config_text(Language::Japanese, stuck),
              "config.json を読み込めなかったため、既定の設定を使います。元のファイルを " + shown +
                  " として残せなかったため (Access is denied. (os error 5))、"
                  "ファイルはそのままにし、設定で上書きしません。");
}

// Hostile settings through the real save and load: config.json never passes what its reader
// takes, and nothing nested deeper than it reads is walked.
TEST(Config, NeverWrittenLargerThanItsReaderTakes) {
    test::TempDir dir;
    // Every text at its cap, each byte one that JSON escapes six times over.
    AppConfig full;
    full.last_url = std::string(kMaxLastUrlBytes, '\x01');
    for (auto* text : {&full.output_directory, &full.video_format, &full.video_quality})
        *text = std::string(kMaxSettingTextBytes, '\x1f');
    for (auto* text : {&full.options.subtitle_languages, &full.options.cookies_file,
                       &full.options.limit_rate, &full.options.proxy})
        *text = std::string(kMaxSettingTextBytes, '\x1f');
    full.options.subtitles = SubtitleChoice::Languages;
    full.options.thumbnail = ThumbnailChoice::Always;
    full.options.cookies = CookieSource::File;
    full.options.existing_file = ExistingFile::KeepBoth;
    // Large numbers with a sign and an exponent, to make the window pairs take more room than
    // usual.
    full.window_position = {-1e30f, 1e30f};
    full.window_size = {1e30f, 1e30f};
    full.language = Language::Japanese;
    full.downloads_at_once = 4;
    full.options.auto_subtitles = true;
    full.options.embed_metadata = full.options.embed_chapters = false;
    ASSERT_TRUE(save_config(full, dir / "config.json"));
    // Keeps the caps in step. If a text cap is raised or a new text member added without room in
    // kMaxConfigFileSize, the program could save a file that its next load rejects.
    EXPECT_LE(std::filesystem::file_size(dir / "config.json"), kMaxConfigFileSize);
    const LoadedConfig back = load_config(dir / "config.json");
    EXPECT_FALSE(back.rejected);
    // The cast leaves the rejected member out, so two plain AppConfig records are compared.
    EXPECT_EQ(static_cast<const AppConfig&>(back), full);

    // One byte over a cap is refused, and the file stays as it was.
    AppConfig over = full;
    // proxy is now kMaxSettingTextBytes + 1 long while the other members stay at their caps, so it
    // alone causes the refusal.
    over.options.proxy.push_back('x');
    EXPECT_FALSE(save_config(over, dir / "config.json"));
    EXPECT_EQ(static_cast<const AppConfig&>(load_config(dir / "config.json")), full);

    // Deep nesting in a member nobody reads rejects the file before anything walks it.
    const std::string deep = std::string(70'000, '[') + std::string(70'000, ']');
    // The brackets are balanced, so only the depth of 70,000 can be the reason for rejecting this
    // text. The four levels in the next check are accepted.
    EXPECT_FALSE(parse_config(R"({"video_format": "mp4", "x": )" + deep + "}"));
    EXPECT_TRUE(parse_config(R"({"video_format": "mp4", "x": [[[[1]]]]})"));
}

// The last URL keeps whole links within its cap: a paste of 13,000 links restores its first ones.
TEST(Config, LastUrlKeepsItsFirstWholeLinks) {
    std::string paste;
    // The links differ in their number, so kept can be matched to one exact place in the paste.
    for (int i = 0; i < 13'000; ++i)
        paste += "https://example.invalid/watch?v=" + std::to_string(i) + "\n";
    const std::string kept = capped_last_url(paste);
    EXPECT_LE(kept.size(), kMaxLastUrlBytes);
    // A link here takes at most 38 bytes with its line end: 32 before the number, 5 digits and the
    // line end. Dropping the link that does not fit therefore leaves less than 64 bytes of the cap
    // unused.
    EXPECT_GT(kept.size(), kMaxLastUrlBytes - 64);
    EXPECT_TRUE(paste.starts_with(kept));
    // The separator after the last link is not kept, so the next byte of the paste is that line
    // end. Reading it also needs the paste to be longer than the cap.
    EXPECT_EQ(paste[kept.size()], '\n') << "it ends where a link ends";
    EXPECT_EQ(capped_last_url("https://a https://b"), "https://a https://b");
    // A single link longer than the cap has no whole link before the cut, so the result is empty.
    EXPECT_EQ(capped_last_url(std::string(kMaxLastUrlBytes + 1, 'a')), "") << "no half link";
}

}  // namespace
}  // namespace korvane
