// The tools' file names and their release assets on this platform.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// An executable's file name on this system: "yt-dlp" becomes "yt-dlp.exe" on Windows and
// stays "yt-dlp" on Linux.
std::string executable_file_name(std::string_view stem);

struct ReleaseAsset {
    std::string_view url;           // the asset itself
    std::string_view checksum_url;  // the SHA-256 published with it
    std::string_view asset_name;    // the asset's name as the checksum file lists it
};

ReleaseAsset yt_dlp_asset();
ReleaseAsset yt_dlp_nightly_asset();  // the nightly builds' project, same names
ReleaseAsset deno_asset();            // a ZIP holding the executable at its root
ReleaseAsset ffmpeg_asset();          // an archive holding ffmpeg and ffprobe somewhere inside

}  // namespace korvane
