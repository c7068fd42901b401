#include "tools/release_fetch.h"

#include <system_error>

#include "platform/file_replace.h"
#include "platform/https.h"
#include "platform/os_error.h"
#include "platform/sha256.h"
#include "platform/tool_assets.h"
#include "tools/archive.h"
#include "tools/checksum.h"

namespace korvane {

std::expected<std::string, std::string> fetch_release(std::string_view url,
                                                      std::chrono::milliseconds timeout,
                                                      const std::filesystem::path& ca_file) {
    return https_get({std::string(url), timeout, ca_file});
}

std::expected<std::string, std::string> fetch_verified(const ReleaseSource& source,
                                                       const std::filesystem::path& ca_file) {
    // The asset first, so a failed download reads as that request's own error.
    auto body = fetch_release(source.url, source.timeout, ca_file);
    if (!body) return body;
    const auto cannot_verify = [&](std::string_view reason) {
        return std::unexpected("Could not verify " + source.url + ": " + std::string(reason));
    };
    auto listing = fetch_release(source.checksum_url, source.timeout, ca_file);
    if (!listing) return cannot_verify(listing.error());
    auto expected = published_sha256(*listing, source.asset_name);
    if (!expected) return cannot_verify(expected.error() + " in " + source.checksum_url);
    const std::string actual = sha256_hex(*body);
    if (actual != *expected)
        return std::unexpected("Checksum mismatch for " + source.url + ": expected " + *expected +
                               ", got " + actual);
    return body;
}

std::expected<std::filesystem::path, std::string> fetch_yt_dlp(const std::filesystem::path& target,
                                                               const ToolContext& context) {
    auto body = fetch_verified(context.sources.yt_dlp, context.sources.ca_file);
    if (!body) return std::unexpected(body.error());
    if (target.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error));
    }
    if (auto written = write_file_atomically(target, *body, true); !written)
        return std::unexpected(written.error());
    return target;
}

std::expected<std::filesystem::path, std::string> fetch_deno(const std::filesystem::path& target,
                                                             const ToolContext& context) {
    auto body = fetch_verified(context.sources.deno, context.sources.ca_file);
    if (!body) return std::unexpected(body.error());
    if (auto done = extract_member(*body, tool_file_name("deno"), target); !done)
        return std::unexpected(done.error());
    return target;
}

std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context) {
    auto body = fetch_verified(context.sources.ffmpeg, context.sources.ca_file);
    if (!body) return std::unexpected(body.error());
    return extract_ffmpeg_pair(*body, dir);
}

}  // namespace korvane
