/*
 * Tells where the Windows builds of the outside tools are downloaded, each with its file's
 * address, its SHA-256 sum's address and its file name. The addresses carry no version number, so
 * the bytes behind them change with new releases and the sum must be fetched along with them.
 */
#include "platform/tool_assets.h"

namespace korvane {

std::string executable_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

ReleaseAsset yt_dlp_asset() {
    return {"https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe",
            "https://github.com/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", "yt-dlp.exe"};
}

// The file name is the same as the stable build's; only the addresses tell the two apart.
ReleaseAsset yt_dlp_nightly_asset() {
    return {"https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/yt-dlp.exe",
            "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/SHA2-256SUMS",
            "yt-dlp.exe"};
}

ReleaseAsset deno_asset() {
    return {
        "https://github.com/denoland/deno/releases/latest/download/deno-x86_64-pc-windows-msvc.zip",
        "https://github.com/denoland/deno/releases/latest/download/"
        "deno-x86_64-pc-windows-msvc.zip.sha256sum",
        "deno-x86_64-pc-windows-msvc.zip"};
}

ReleaseAsset ffmpeg_asset() {
    return {"https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip",
            "https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip.sha256",
            "ffmpeg-release-essentials.zip"};
}

}  // namespace korvane
