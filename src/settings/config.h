// The persisted settings and their file, config.json beside the executable.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "localization/catalogue.h"

namespace korvane {

struct AppConfig {
    std::optional<std::string> output_directory;
    std::optional<std::string> video_format;
    std::optional<std::string> video_quality;
    std::optional<std::string> last_url;
    std::optional<std::array<float, 2>> window_position;  // carried through, never applied
    std::optional<std::array<float, 2>> window_size;      // carried through, never applied
    std::optional<Language> language;

    bool operator==(const AppConfig&) const = default;
};

// Reads the text of config.json; nullopt when the file must be rejected whole.
std::optional<AppConfig> parse_config(std::string_view text);

// The exact written form: two-space indent, every member present, no final line feed. Always
// readable back: a window pair holding a value that is not finite is written as absent.
std::string serialize_config(const AppConfig& config);

// Never fails: any problem gives the all-absent record.
AppConfig load_config(const std::filesystem::path& file);

// Replaces the file atomically; on failure the previous file stays whole. A text that is not
// valid UTF-8 is refused, since the file could not be read back.
std::expected<void, std::string> save_config(const AppConfig& config,
                                             const std::filesystem::path& file);

}  // namespace korvane
