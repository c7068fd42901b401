#include "tools/tool_context.h"

#include "platform/tool_assets.h"

namespace korvane {

namespace {

ReleaseSource source(const ReleaseAsset& asset) {
    return {std::string(asset.url), std::string(asset.checksum_url), std::string(asset.asset_name)};
}

}  // namespace

ReleaseSources official_release_sources() {
    // The same bounds for all three: 30 s for an answer, 60 s of silence in a body. FFmpeg's
    // archive is the largest, but a slow link that keeps moving brings it in the end.
    return {source(yt_dlp_asset()), source(deno_asset()), source(ffmpeg_asset()), {}};
}

}  // namespace korvane
