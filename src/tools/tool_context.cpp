/*
 * Turns the platform's release assets into owned sources and picks the one a tool is fetched from.
 */
#include "tools/tool_context.h"

#include "platform/executable_path.h"
#include "platform/tool_assets.h"

namespace korvane {

namespace {

ReleaseSource source(const ReleaseAsset& asset) {
    return {
        std::string(asset.url), std::string(asset.checksum_url), std::string(asset.asset_name), {}};
}

}  // namespace

// Filled by position, so the order must stay that of ReleaseSources; the empty member is ca_file.
ReleaseSources official_release_sources() {
    return {source(yt_dlp_asset()),
            source(deno_asset()),
            source(ffmpeg_asset()),
            {},
            source(yt_dlp_nightly_asset())};
}

const ReleaseSource& ToolContext::source(Tool tool) const {
    switch (tool) {
        case Tool::YtDlp:
            return yt_dlp_channel == YtDlpChannel::Nightly ? sources.yt_dlp_nightly
                                                           : sources.yt_dlp;
        case Tool::Deno:
            return sources.deno;
        case Tool::Ffmpeg:
        // Both leave the switch for the source they share, which also gives a stray value a valid
        // reference to return.
        case Tool::Ffprobe:
            break;
    }
    return sources.ffmpeg;
}

std::optional<std::filesystem::path> executable_folder() {
    auto dir = executable_dir();
    if (!dir) return std::nullopt;
    return *dir;
}

}  // namespace korvane
