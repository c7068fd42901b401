#include "settings/config.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"

namespace korvane {

namespace {

using json = nlohmann::json;

enum class Field {
    OutputDirectory,
    VideoFormat,
    VideoQuality,
    LastUrl,
    WindowPosition,
    WindowSize,
    Language,
    Unknown
};

Field field_named(std::string_view name) {
    if (name == "output_directory") return Field::OutputDirectory;
    if (name == "video_format") return Field::VideoFormat;
    if (name == "video_quality") return Field::VideoQuality;
    if (name == "last_url") return Field::LastUrl;
    if (name == "window_position") return Field::WindowPosition;
    if (name == "window_size") return Field::WindowSize;
    if (name == "language") return Field::Language;
    return Field::Unknown;
}

// Builds the record straight from parse events, so that a duplicate member or a wrong type
// rejects the file (a DOM would silently keep the last duplicate).
class ConfigReader : public nlohmann::json_sax<json> {
  public:
    AppConfig config;

    bool null() override {
        return scalar([](Field, ConfigReader&) { return true; });
    }
    bool boolean(bool) override { return scalar(reject_known); }
    bool number_integer(number_integer_t v) override { return number(static_cast<float>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<float>(v)); }
    bool number_float(number_float_t v, const string_t& lexeme) override {
        float f = 0;
        const auto [end, error] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), f);
        // Out of range: too small rounds to zero like any other rounding; too large cannot be
        // held at all, and counts as a value of the wrong type.
        if (error != std::errc() || end != lexeme.data() + lexeme.size()) f = static_cast<float>(v);
        if (!std::isfinite(f)) return number(std::nullopt);
        return number(f);
    }
    bool string(string_t& value) override {
        if (depth_ == 0 || in_pair_) return false;
        if (depth_ != 1) return true;  // inside an unknown member
        switch (current_) {
            case Field::OutputDirectory:
                config.output_directory = value;
                return true;
            case Field::VideoFormat:
                config.video_format = value;
                return true;
            case Field::VideoQuality:
                config.video_quality = value;
                return true;
            case Field::LastUrl:
                config.last_url = value;
                return true;
            case Field::Language:
                if (value == "english")
                    config.language = Language::English;
                else if (value == "japanese")
                    config.language = Language::Japanese;
                else
                    return false;
                return true;
            case Field::Unknown:
                return true;
            default:
                return false;
        }
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (depth_ == 1 && current_ != Field::Unknown) return false;
        if (in_pair_) return false;
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        if (!seen_.insert(name).second) return false;  // a member given twice
        current_ = field_named(name);
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return false;  // the top level must be an object
        if (in_pair_) return false;     // an array inside a window pair is no number
        if (depth_ == 1 && (current_ == Field::WindowPosition || current_ == Field::WindowSize)) {
            in_pair_ = true;
            pair_count_ = 0;
            return true;
        }
        if (depth_ == 1 && current_ != Field::Unknown) return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        if (in_pair_) {
            in_pair_ = false;
            if (pair_count_ != 2) return false;
            (current_ == Field::WindowPosition ? config.window_position : config.window_size) =
                pair_;
            return true;
        }
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    static bool reject_known(Field f, ConfigReader&) { return f == Field::Unknown; }

    template <typename Rule>
    bool scalar(Rule rule) {
        if (depth_ == 0) return false;
        if (in_pair_) return false;  // null or true inside a window pair
        if (depth_ != 1) return true;
        return rule(current_, *this);
    }
    // nullopt: a number that no float holds.
    bool number(std::optional<float> value) {
        if (depth_ == 0) return false;
        if (in_pair_) {
            if (!value) return false;
            if (pair_count_ < 2) pair_[pair_count_] = *value;
            ++pair_count_;
            return true;
        }
        return depth_ != 1 || current_ == Field::Unknown;
    }

    // depth_ counts open containers outside window pairs; members of the record live at 1.
    int depth_ = 0;
    Field current_ = Field::Unknown;
    std::set<std::string> seen_;
    bool in_pair_ = false;
    std::size_t pair_count_ = 0;
    std::array<float, 2> pair_{};
};

// Floats as float, so the file shows each value's shortest form ("0.1", not
// "0.10000000149011612") and reads back bit for bit.
using ordered_json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                          std::int64_t, std::uint64_t, float>;

ordered_json text_value(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// A pair that no file could hold back is written as absent, never as an unreadable file.
ordered_json pair_value(const std::optional<std::array<float, 2>>& value) {
    if (!value || !std::isfinite((*value)[0]) || !std::isfinite((*value)[1])) return nullptr;
    return ordered_json::array({(*value)[0], (*value)[1]});
}

}  // namespace

std::optional<AppConfig> parse_config(std::string_view text) {
    // The reader would skip a byte-order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    ConfigReader reader;
    const bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                                    /*strict=*/true);
    if (!ok) return std::nullopt;
    return reader.config;
}

std::string serialize_config(const AppConfig& config) {
    ordered_json document = ordered_json::object();
    document["output_directory"] = text_value(config.output_directory);
    document["video_format"] = text_value(config.video_format);
    document["video_quality"] = text_value(config.video_quality);
    document["last_url"] = text_value(config.last_url);
    document["window_position"] = pair_value(config.window_position);
    document["window_size"] = pair_value(config.window_size);
    document["language"] =
        config.language
            ? ordered_json(*config.language == Language::English ? "english" : "japanese")
            : ordered_json(nullptr);
    // save_config refuses text that is not UTF-8; replacing keeps this call from throwing.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

// Whether file's bytes are exactly text; false when it cannot be read.
bool file_holds(const std::filesystem::path& file, std::string_view text) {
    std::error_code error;
    if (std::filesystem::file_size(file, error) != text.size() || error) return false;
    std::ifstream in(file, std::ios::binary);
    std::string held(text.size(), '\0');
    return in.read(held.data(), static_cast<std::streamsize>(held.size())) && held == text;
}

}  // namespace

AppConfig load_config(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !is_valid_utf8(text)) return {};
    return parse_config(text).value_or(AppConfig{});
}

std::expected<void, std::string> save_config(const AppConfig& config,
                                             const std::filesystem::path& file) {
    // The reader rejects a file that is not UTF-8: such a text would lose every setting.
    const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
        {"output_directory", &config.output_directory},
        {"video_format", &config.video_format},
        {"video_quality", &config.video_quality},
        {"last_url", &config.last_url}};
    for (const auto& [name, text] : texts)
        if (*text && !is_valid_utf8(**text))
            return std::unexpected(std::string(name) + " is not valid UTF-8 text");
    const std::string text = serialize_config(config);
    // Every start saves the settings it loaded: when the file holds them already, there is
    // nothing to replace and no flush to wait for before the first frame is shown.
    if (file_holds(file, text)) return {};
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error));
    }
    return write_file_atomically(file, text);
}

}  // namespace korvane
