/*
 * Describes the Linux downloads of the helper tools: the address of a file, the address of its
 * checksums and the file's name. The name repeats the end of the first address, so the two must
 * change together. The addresses follow the latest release and hold no version number.
 */
#include "platform/tool_assets.h"

namespace korvane {

// Programs on Linux need no suffix, so the stem is already the whole name.
std::string executable_file_name(std::string_view stem) {
    return std::string(stem);
}

ReleaseAsset yt_dlp_asset() {
    return {"https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux",
            "https://github.com/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS",
            "yt-dlp_linux"};
}

ReleaseAsset yt_dlp_nightly_asset() {
    return {"https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/yt-dlp_linux",
            "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download/SHA2-256SUMS",
            "yt-dlp_linux"};
}

ReleaseAsset deno_asset() {
    return {
        "https://github.com/denoland/deno/releases/latest/download/"
        "deno-x86_64-unknown-linux-gnu.zip",
        "https://github.com/denoland/deno/releases/latest/download/"
        "deno-x86_64-unknown-linux-gnu.zip.sha256sum",
        "deno-x86_64-unknown-linux-gnu.zip"};
}

// "latest" is a release tag here, hence download/latest/ and not latest/download/ as above.
ReleaseAsset ffmpeg_asset() {
    return {
        "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/"
        "ffmpeg-master-latest-linux64-gpl.tar.xz",
        "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/checksums.sha256",
        "ffmpeg-master-latest-linux64-gpl.tar.xz"};
}

}  // namespace korvane
