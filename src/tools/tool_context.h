// Where tools come from and where they go. The program always uses the defaults; tests hand
// in a folder of their own and local release sources.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

struct ReleaseSource {
    std::string url;           // the asset
    std::string checksum_url;  // the checksum published with it
    std::string asset_name;    // the asset's file name, as the checksum lists it
    // Bounds the wait for each response, and again the reading of each body.
    std::chrono::milliseconds timeout{30'000};
};

struct ReleaseSources {
    ReleaseSource yt_dlp;
    ReleaseSource deno;
    ReleaseSource ffmpeg;
    std::filesystem::path ca_file;  // empty: the system's certificate store
};

// The project release URLs for this platform.
ReleaseSources official_release_sources();

struct ToolContext {
    std::optional<std::filesystem::path> directory;  // empty: the executable's folder
    ReleaseSources sources = official_release_sources();
};

}  // namespace korvane
