#include "settings/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "support/temp_dir.h"

namespace korvane {
namespace {

struct RejectCase {
    const char* name;
    const char* text;
};

class ConfigRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ConfigRejects, WholeFile) {
    EXPECT_EQ(parse_config(GetParam().text), std::nullopt);
}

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
                    RejectCase{"position_object", R"({"window_position": {"x": 1}})"},
                    RejectCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
                    RejectCase{"comment", "{} // note"}, RejectCase{"single_quotes", "{'a': 1}"},
                    RejectCase{"vertical_tab_space", "{\v}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Config, AcceptsOddButValidFiles) {
    EXPECT_EQ(parse_config("{}"), AppConfig{});
    EXPECT_EQ(parse_config(" \t\r\n{ } \n"), AppConfig{});

    const auto nested = parse_config(R"({
        "extra": {"a": [1, {"b": [null, true, "x", {"c": {}}]}], "d": -1.5e3},
        "also": [[[]]], "flag": false, "nothing": null,
        "video_format": "webm"})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->video_format, "webm");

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
}

TEST(Config, WritesTheDocumentedForm) {
    AppConfig config;
    config.output_directory = "D:\\Videos";
    config.video_format = "mp4";
    config.video_quality = "best";
    config.window_position = {120.0f, 80.0f};
    config.window_size = {660.0f, 540.0f};
    config.language = Language::English;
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
              "  \"language\": \"english\"\n"
              "}");

    EXPECT_EQ(serialize_config(AppConfig{}),
              "{\n  \"output_directory\": null,\n  \"video_format\": null,\n"
              "  \"video_quality\": null,\n  \"last_url\": null,\n  \"window_position\": null,\n"
              "  \"window_size\": null,\n  \"language\": null\n}");
}

TEST(Config, WritesEscapesAndNumbers) {
    AppConfig config;
    config.last_url = std::string("a\"b\\c\b\f\n\r\t\x01\x1f\x7f\xE6\x97\xA5", 16);
    config.window_position = {0.1f, -3.25f};
    config.window_size = {1e20f, std::numeric_limits<float>::infinity()};
    config.language = Language::Japanese;
    const std::string text = serialize_config(config);
    EXPECT_NE(text.find(R"("last_url": "a\"b\\c\b\f\n\r\t\u0001\u001f)"
                        "\x7f\xE6\x97\xA5\",\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    0.1,\n    -3.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    1e+20,\n    null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"language\": \"japanese\"\n}"), std::string::npos) << text;
    // A non-finite number makes the next load reject the file.
    EXPECT_EQ(parse_config(text), std::nullopt);
}

TEST(Config, RoundTripKeepsTextsAndFloatBits) {
    AppConfig config;
    config.output_directory = "/home/ユーザー/動画";
    config.video_format = "flv";
    config.video_quality = "";
    config.last_url = "  https://example.invalid/watch?v=1  ";
    config.window_position = {std::bit_cast<float>(0x3DCCCCCDu), 1.0e-38f};
    config.window_size = {std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min()};
    config.language = Language::Japanese;
    const auto back = parse_config(serialize_config(config));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, config);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back->window_position)[i]),
                  std::bit_cast<std::uint32_t>((*config.window_position)[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back->window_size)[i]),
                  std::bit_cast<std::uint32_t>((*config.window_size)[i]));
    }
}

TEST(Config, LoadAndSaveFiles) {
    test::TempDir dir;
    const auto file = dir / "sub" / "config.json";
    EXPECT_EQ(load_config(file), AppConfig{});  // no file

    AppConfig config;
    config.video_format = "mkv";
    config.window_size = {660.0f, 540.0f};
    ASSERT_TRUE(save_config(config, file));  // creates the missing folder
    EXPECT_EQ(load_config(file), config);
    EXPECT_EQ(test::read_file(file).back(), '}');

    test::write_file(file, "{\"video_format\": \"\xFF\"}");  // not UTF-8
    EXPECT_EQ(load_config(file), AppConfig{});
    test::write_file(file, "{\"video_format\": \"mkv\"} trailing");
    EXPECT_EQ(load_config(file), AppConfig{});
}

TEST(Config, FailedSaveKeepsThePreviousFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    test::TempDir dir;
    const auto file = dir / "config.json";
    AppConfig first;
    first.video_format = "webm";
    ASSERT_TRUE(save_config(first, file));

    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    AppConfig second;
    second.video_format = "avi";
    const auto saved = save_config(second, file);
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Permission denied (os error 13)");
    EXPECT_EQ(load_config(file), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(Config, SaveFailuresGiveTheOsText) {
    test::TempDir dir;
    test::write_file(dir / "blocker", "x");
    const auto below_file = save_config(AppConfig{}, dir / "blocker" / "config.json");
    ASSERT_FALSE(below_file);
    EXPECT_EQ(below_file.error(), "Not a directory (os error 20)");

    // A folder in the way of the rename: it stays as it was, and no temporary file is left.
    std::filesystem::create_directories(dir / "config.json" / "keep");
    const auto onto_folder = save_config(AppConfig{}, dir / "config.json");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.json" / "keep"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace korvane
