#include "tools/tool_context.h"

#include "platform/tool_assets.h"

namespace korvane {

namespace {

ReleaseSource source(const ReleaseAsset& asset, std::chrono::milliseconds timeout) {
    return {std::string(asset.url), std::string(asset.checksum_url), std::string(asset.asset_name),
            timeout};
}

}  // namespace

ReleaseSources official_release_sources() {
    using std::chrono::seconds;
    // FFmpeg's archive is about ten times the size of the others, and so is its timeout.
    return {source(yt_dlp_asset(), seconds(30)),
            source(deno_asset(), seconds(30)),
            source(ffmpeg_asset(), seconds(300)),
            {}};
}

}  // namespace korvane
