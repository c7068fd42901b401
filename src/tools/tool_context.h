// Where tools come from and where they go. The program always uses the defaults; tests hand
// in a folder of their own and local release sources.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/https.h"
#include "settings/config.h"
#include "tools/tool.h"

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
    ReleaseSource yt_dlp_nightly;   // the nightly builds: the same asset and checksum names
};

// Asks a tool file for its version ("2026.08.19", "2.1.4", "7.1-essentials_build"); the error
// says why it gave none (it did not start, failed, or said nothing).
using AskVersion = std::function<std::expected<std::string, std::string>(
    const std::filesystem::path& file, Tool tool)>;

// Runs the tool with --version (-version for FFmpeg's pair) and reads its answer.
std::expected<std::string, std::string> ask_tool_version(const std::filesystem::path& file,
                                                         Tool tool);

// The project release URLs for this platform.
ReleaseSources official_release_sources();

// The folder of the running executable; nullopt when the system cannot say.
std::optional<std::filesystem::path> executable_folder();

struct ToolContext {
    // The tool folder, which also holds config.json: the executable's, found once when the
    // context is made; nullopt when it cannot be found.
    std::optional<std::filesystem::path> directory = executable_folder();
    ReleaseSources sources = official_release_sources();
    YtDlpChannel yt_dlp_channel = YtDlpChannel::Stable;  // which of yt-dlp's sources is used
    std::string proxy;  // of every release fetch; empty: the system's, as https_get says
    // How a tool is asked for its version: before a new one replaces the old, and for the
    // versions shown.
    AskVersion ask_version = ask_tool_version;

    // The source of tool's release on the chosen channel (FFmpeg's for ffprobe).
    const ReleaseSource& source(Tool tool) const;
};

}  // namespace korvane
