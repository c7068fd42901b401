// Where tools come from and where they go. The program always uses the defaults; tests hand
// in a folder of their own and local release sources.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane {

struct ReleaseSource {
    std::string url;           // the asset
    std::string checksum_url;  // the checksum published with it
    std::string asset_name;    // the asset's file name, as the checksum lists it
    // Bounds the wait for each response.
    std::chrono::milliseconds timeout{30'000};
    // Bounds the silence while a body arrives; a slow body that keeps moving may take as long
    // as it needs.
    std::chrono::milliseconds stall_limit{60'000};
    // The largest body taken; the largest real asset is about 150 MB.
    std::uint64_t max_body = std::uint64_t{512} << 20;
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
