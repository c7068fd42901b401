// Where tools come from and where they go. The program always uses the defaults; tests hand
// in a folder of their own and local release sources.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/https.h"

namespace korvane {

struct ReleaseSource {
    std::string url;           // the asset
    std::string checksum_url;  // the checksum published with it
    std::string asset_name;    // the asset's file name, as the checksum lists it
    HttpsLimits limits{};      // for the asset; a checksum file is held to kMaxChecksumBytes
};

struct ReleaseSources {
    ReleaseSource yt_dlp;
    ReleaseSource deno;
    ReleaseSource ffmpeg;           // with ffprobe
    std::filesystem::path ca_file;  // empty: the system's certificate store
};

// The project release URLs for this platform.
ReleaseSources official_release_sources();

// The folder of the running executable; nullopt when the system cannot say.
std::optional<std::filesystem::path> executable_folder();

struct ToolContext {
    // The tool folder, which also holds config.json: the executable's, found once when the
    // context is made; nullopt when it cannot be found.
    std::optional<std::filesystem::path> directory = executable_folder();
    ReleaseSources sources = official_release_sources();
};

}  // namespace korvane
