#include "settings/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"

namespace korvane {

namespace {

using json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The float nearest to the number written as lexeme (value: the same as a double); infinite
// when no float holds it. Rounded once, from the digits: through the double it could round
// twice and read back other bits than were written.
float nearest_float(double value, std::string_view lexeme) {
    float f = 0;
    const auto [end, error] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), f);
    if (error == std::errc() && end == lexeme.data() + lexeme.size()) return f;
    // Out of range, and value tells which end: too small rounds to zero like any rounding.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (std::abs(value) < 1) return static_cast<float>(value);
    return value < 0 ? -kInfinity : kInfinity;
}

// Parse events to the library's values, as json::parse gives them, except that a member of the
// document named twice rejects it (json::parse keeps the last one) and that every number is held
// as the float nearest to it. Names deeper down may repeat: they lie in members nobody reads.
class DocumentReader final : public nlohmann::json_sax<json> {
  public:
    json document;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(static_cast<float>(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        return add(static_cast<float>(value));
    }
    bool number_float(number_float_t value, const string_t& lexeme) override {
        return add(nearest_float(value, lexeme));
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // no JSON text holds one
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (open_.size() == 1 && open_.back()->contains(name)) return false;
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (open_.size() >= kMaxDepth) return false;  // nothing deeper is built, nor walked later
        open_.push_back(&place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    static constexpr std::size_t kMaxDepth = 32;
    // An open container takes no other element before it closes, so its address holds.
    json& place(json value) {
        if (open_.empty()) return document = std::move(value);
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        return parent[key_] = std::move(value);
    }

    std::vector<json*> open_;  // the containers being read, innermost last
    string_t key_;
};

// The numbers an int setting takes; any other rejects the file.
struct IntRange {
    int min;
    int max;
};

// Every member of config.json in its written order: the one list the reader and the writer
// share; an int setting's range is given beside it. A new setting is a line here and a member of
// AppConfig.
template <typename Config, typename Visit>
bool for_each_member(Config& config, Visit&& visit) {
    return visit("output_directory", config.output_directory) &&
           visit("video_format", config.video_format) &&
           visit("video_quality", config.video_quality) && visit("last_url", config.last_url) &&
           visit("window_position", config.window_position) &&
           visit("window_size", config.window_size) && visit("language", config.language);
}

// The members added since, after those above ("Downloads at once", then the download options
// of kOptionMembers); each is written only when it is set, so that a file written before they
// existed reads back and is written again as it was.
template <typename Config, typename Visit>
bool for_each_option_member(Config& config, Visit&& visit) {
    return visit("downloads_at_once", config.downloads_at_once, IntRange{1, kMaxDownloadsAtOnce}) &&
           visit("check_tool_updates", config.check_tool_updates) &&
           visit("update_tools_by_itself", config.update_tools_by_itself) &&
           visit("yt_dlp_channel", config.yt_dlp_channel) &&
           visit("last_tool_check", config.last_tool_check) && visit("theme", config.theme);
}

// A download option's member: null or a word of a later version leaves the default; a value of
// another kind rejects the file.
bool read_option(const json& value, const OptionMember& member, DownloadOptions& options) {
    if (value.is_null()) return true;
    switch (member.kind) {
        case OptionKind::Flag:
            if (!value.is_boolean()) return false;
            options.*member.flag = value.get<bool>();
            return true;
        case OptionKind::Text:
            if (!value.is_string()) return false;
            options.*member.text = value.get<std::string>();
            return true;
        case OptionKind::Choice:
            if (!value.is_string()) return false;
            if (const auto it = std::ranges::find(member.words, value.get<std::string>());
                it != member.words.end())
                member.set_choice(options, static_cast<std::size_t>(it - member.words.begin()));
            return true;
    }
    return false;
}

// Each setting: null leaves it absent; a value of any other kind than its own rejects the file.
bool read_setting(const json& value, std::optional<std::string>& setting) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    setting = value.get<std::string>();
    return true;
}

bool read_setting(const json& value, std::optional<bool>& setting) {
    if (value.is_null()) return true;
    if (!value.is_boolean()) return false;
    setting = value.get<bool>();
    return true;
}

bool read_setting(const json& value, std::optional<std::array<float, 2>>& setting) {
    if (value.is_null()) return true;
    if (!value.is_array() || value.size() != 2) return false;
    std::array<float, 2> pair{};
    for (std::size_t i = 0; i < pair.size(); ++i) {
        // Numbers are floats already: an infinite one is a number that no float holds.
        if (!value[i].is_number() || !std::isfinite(value[i].get<float>())) return false;
        pair[i] = value[i].get<float>();
    }
    setting = pair;
    return true;
}

bool read_setting(const json& value, std::optional<Language>& setting) {
    if (value.is_null()) return true;
    if (value == "english")
        setting = Language::English;
    else if (value == "japanese")
        setting = Language::Japanese;
    else
        return false;
    return true;
}

// A word of a later version reads as absent, as a download option's does.
bool read_setting(const json& value, std::optional<ThemeChoice>& setting) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    if (const auto it = std::ranges::find(kThemeNames, value.get<std::string>());
        it != kThemeNames.end())
        setting = static_cast<ThemeChoice>(it - kThemeNames.begin());
    return true;
}

bool read_setting(const json& value, std::optional<int>& setting, IntRange range) {
    if (value.is_null()) return true;
    if (!value.is_number()) return false;
    const float number = value.get<float>();
    if (number != std::floor(number) || number < static_cast<float>(range.min) ||
        number > static_cast<float>(range.max))
        return false;
    setting = static_cast<int>(number);
    return true;
}

// The member called name, null when there is none.
const json& member(const json& object, const char* name) {
    static const json absent;
    const auto it = object.find(name);
    return it == object.end() ? absent : *it;
}

// Floats as float, so the file shows each value's shortest form ("0.1", not
// "0.10000000149011612") and reads back bit for bit.
using ordered_json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                          std::int64_t, std::uint64_t, float>;

ordered_json setting_value(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json setting_value(const std::optional<Language>& value) {
    if (!value) return nullptr;
    return *value == Language::English ? "english" : "japanese";
}

ordered_json setting_value(const std::optional<bool>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json setting_value(const std::optional<ThemeChoice>& value) {
    if (!value) return nullptr;
    return std::string(kThemeNames[static_cast<std::size_t>(*value)]);
}

ordered_json setting_value(const std::optional<int>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// A pair that no file could hold back is written as absent, never as an unreadable file.
ordered_json setting_value(const std::optional<std::array<float, 2>>& value) {
    if (!value || !std::isfinite((*value)[0]) || !std::isfinite((*value)[1])) return nullptr;
    return ordered_json::array({(*value)[0], (*value)[1]});
}

}  // namespace

std::optional<AppConfig> parse_config(std::string_view text) {
    // U+FEFF is no JSON white space, though the library would skip it: a file's mark is taken
    // off by load_config.
    if (text.starts_with(kByteOrderMark)) return std::nullopt;
    DocumentReader reader;
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                         /*strict=*/true) ||
        !reader.document.is_object())
        return std::nullopt;
    return config_of_json(reader.document);
}

std::optional<AppConfig> config_of_json(const nlohmann::json& document) {
    if (!document.is_object()) return std::nullopt;
    AppConfig config;
    const auto read_member = [&document](const char* name, auto& setting, auto... range) {
        return read_setting(member(document, name), setting, range...);
    };
    if (!for_each_member(config, read_member) || !for_each_option_member(config, read_member))
        return std::nullopt;
    for (const OptionMember& option : kOptionMembers)
        if (!read_option(member(document, std::string(option.name).c_str()), option,
                         config.options))
            return std::nullopt;
    for (const DesktopMember& desktop : kDesktopMembers) {
        const json& value = member(document, std::string(desktop.name).c_str());
        if (value.is_null()) continue;
        if (!value.is_boolean()) return std::nullopt;
        config.desktop.*desktop.flag = value.get<bool>();
    }
    return config;
}

std::string serialize_config(const AppConfig& config) {
    ordered_json document = ordered_json::object();
    for_each_member(config, [&document](const char* name, const auto& setting, auto...) {
        document[name] = setting_value(setting);
        return true;
    });
    for_each_option_member(config, [&document](const char* name, const auto& setting, auto...) {
        if (setting) document[name] = setting_value(setting);
        return true;
    });
    const DownloadOptions defaults;
    for (const OptionMember& option : kOptionMembers) {
        const std::string name(option.name);
        if (option.kind == OptionKind::Flag && config.options.*option.flag != defaults.*option.flag)
            document[name] = config.options.*option.flag;
        else if (option.kind == OptionKind::Text && !(config.options.*option.text).empty())
            document[name] = config.options.*option.text;
        else if (option.kind == OptionKind::Choice &&
                 option.choice_of(config.options) != option.choice_of(defaults))
            document[name] = std::string(option.words[option.choice_of(config.options)]);
    }
    const DesktopOptions desktop_defaults;
    for (const DesktopMember& desktop : kDesktopMembers)
        if (config.desktop.*desktop.flag != desktop_defaults.*desktop.flag)
            document[std::string(desktop.name)] = config.desktop.*desktop.flag;
    // save_config refuses text that is not UTF-8; replacing keeps this call from throwing.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<std::string> read_file_capped(const std::filesystem::path& file,
                                            std::uintmax_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limit) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

namespace {

std::optional<std::string> read_capped(const std::filesystem::path& file) {
    return read_file_capped(file, kMaxConfigFileSize);
}

// The settings a file's bytes hold, as load_config reads them.
std::optional<AppConfig> config_in(std::string_view bytes) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return parse_config(bytes);
}

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

LoadedConfig load_config(const std::filesystem::path& file) {
    LoadedConfig loaded;
    // No file; or a folder in the way, which a save reports.
    if (!is_file(file)) return loaded;
    const auto bytes = read_capped(file);
    if (const auto config = bytes ? config_in(*bytes) : std::nullopt) {
        static_cast<AppConfig&>(loaded) = *config;
        return loaded;
    }
    // Moved, not copied: a file of any size is kept at once.
    RejectedConfig& rejected = loaded.rejected.emplace();
    rejected.bad_file = file;
    rejected.bad_file += ".bad";
    if (auto kept = replace_file(file, rejected.bad_file); !kept)
        rejected.keep_error = std::move(kept.error());
    return loaded;
}

std::string rejected_config_text(Language language, const RejectedConfig& rejected) {
    const std::string bad_file = path_to_utf8(rejected.bad_file);
    if (!rejected.keep_error)
        return fill_in(tr(language, "config_set_aside"), {{"file", bad_file}});
    return fill_in(tr(language, "config_not_set_aside"),
                   {{"file", bad_file}, {"error", *rejected.keep_error}});
}

namespace {

std::size_t cap_of(std::string_view name) {
    return name == "last_url" ? kMaxLastUrlBytes : kMaxSettingTextBytes;
}

// Every text member of config.json but the download options': its name and where AppConfig
// holds it.
template <typename Visit>
void for_each_text(Visit&& visit) {
    using Text = std::optional<std::string> AppConfig::*;
    const std::pair<std::string_view, Text> texts[] = {
        {"output_directory", &AppConfig::output_directory},
        {"video_format", &AppConfig::video_format},
        {"video_quality", &AppConfig::video_quality},
        {"last_url", &AppConfig::last_url}};
    for (const auto& [name, member] : texts)
        visit(name, member);
}

// A text the file can hold back: UTF-8 within its cap.
bool fits(std::string_view name, std::string_view text) {
    return is_valid_utf8(text) && text.size() <= cap_of(name);
}

}  // namespace

std::string capped_last_url(std::string_view url) {
    if (url.size() <= kMaxLastUrlBytes) return std::string(url);
    // Whole links only: the text up to the last white space within the cap.
    std::size_t end = 0;
    for (std::size_t at = 0; at < kMaxLastUrlBytes;) {
        const std::size_t space = leading_space_length(url.substr(at));
        if (space != 0) end = at;
        at += space != 0 ? space : leading_char_length(url.substr(at));
    }
    return std::string(trim_end(url.substr(0, end)));
}

std::optional<Failure> keep_texts_within_caps(AppConfig& next, const AppConfig& before) {
    std::optional<Failure> refused;
    const auto too_long = [](std::string_view name) {
        return Failure{FailureCode::SettingTooLongKept, std::string(name),
                       std::to_string(cap_of(name))};
    };
    for_each_text([&](std::string_view name, auto member) {
        std::optional<std::string>& text = next.*member;
        if (!text || text->size() <= cap_of(name)) return;
        text = before.*member;
        if (text && text->size() > cap_of(name)) text.reset();
        if (!refused) refused = too_long(name);
    });
    // An option's text the file could not hold keeps the one saved before: one over its cap
    // is named; one that is not UTF-8 (no field types such) is kept back silently.
    for (const OptionMember& option : kOptionMembers) {
        if (option.kind != OptionKind::Text) continue;
        std::string& text = next.options.*option.text;
        if (fits(option.name, text)) continue;
        if (!refused && is_valid_utf8(text)) refused = too_long(option.name);
        const std::string& kept = before.options.*option.text;
        text = fits(option.name, kept) ? kept : std::string();
    }
    return refused;
}

namespace {

// Why text cannot be kept as the setting name: not UTF-8, or over its cap.
std::optional<Failure> refusal_of(std::string_view name, std::string_view text) {
    if (!is_valid_utf8(text)) return Failure{FailureCode::SettingNotText, std::string(name)};
    if (text.size() > cap_of(name))
        return Failure{FailureCode::SettingTooLong, std::string(name),
                       std::to_string(cap_of(name))};
    return std::nullopt;
}

}  // namespace

std::expected<void, Failure> save_config(const AppConfig& config,
                                         const std::filesystem::path& file) {
    // The reader rejects a file that is not UTF-8 or over its cap: such a text would lose every
    // setting. Within the caps the file always fits, however a text is escaped.
    std::optional<Failure> refused;
    for_each_text([&](std::string_view name, auto member) {
        const std::optional<std::string>& text = config.*member;
        if (!refused && text) refused = refusal_of(name, *text);
    });
    for (const OptionMember& option : kOptionMembers)
        if (!refused && option.kind == OptionKind::Text)
            refused = refusal_of(option.name, config.options.*option.text);
    if (refused) return std::unexpected(std::move(*refused));
    const std::string text = serialize_config(config);
    if (text.size() > kMaxConfigFileSize)
        return std::unexpected(Failure{FailureCode::ConfigTooLarge});
    if (is_file(file)) {
        const auto held = read_capped(file);
        // Every start saves the settings it loaded: when the file holds them already, there is
        // nothing to replace and no flush to wait for before the first frame is shown.
        if (held == text) return {};
        if (!held || !config_in(*held))
            return std::unexpected(
                Failure{FailureCode::ConfigLeftAsItIs, path_to_utf8(file.filename())});
    }
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return std::unexpected(Failure{FailureCode::Text, {}, os_error_text(error)});
    }
    if (auto written = write_file_atomically(file, text); !written)
        return std::unexpected(Failure{FailureCode::Text, {}, std::move(written.error())});
    return {};
}

}  // namespace korvane
