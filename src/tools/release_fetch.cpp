#include "tools/release_fetch.h"

#include <system_error>

#include "platform/file_replace.h"
#include "platform/https.h"
#include "platform/os_error.h"
#include "platform/sha256.h"
#include "tools/archive.h"
#include "tools/checksum.h"
#include "tools/tool.h"

namespace korvane {

namespace {

HttpsGet request_of(std::string_view url, const HttpsLimits& limits,
                    const std::filesystem::path& ca_file, const std::function<bool()>& cancelled) {
    HttpsGet request;
    request.url = url;
    request.limits = limits;
    request.ca_file = ca_file;
    request.cancelled = cancelled;
    return request;
}

std::unexpected<Cancelled> cancelled() {
    return std::unexpected(Cancelled{});
}

// The asset's bytes, once their SHA-256 matches the checksum published with them.
Cancellable<std::string> fetch_verified(const ReleaseSource& source,
                                        const std::filesystem::path& ca_file,
                                        const FetchWatch& watch) {
    // The asset first, so a failed download reads as that request's own error.
    HttpsGet asset = request_of(source.url, source.limits, ca_file, watch.cancelled);
    asset.progress = watch.progress;
    auto body = https_get(asset);
    if (!body) return body;
    const auto cannot_verify = [&](JobError reason) {
        return std::unexpected(
            caused_by(Failure{FailureCode::NotVerified, source.url}, std::move(reason)));
    };
    HttpsLimits listing_limits = source.limits;
    listing_limits.max_body = kMaxChecksumBytes;
    auto listing =
        https_get(request_of(source.checksum_url, listing_limits, ca_file, watch.cancelled));
    if (!listing && is_cancelled(listing.error())) return cancelled();
    if (!listing) return cannot_verify(std::move(listing.error()));
    auto expected = published_sha256(*listing, source.asset_name);
    if (!expected) {
        // The list's URL is what the reader of the words needs to look at.
        Failure unlisted = std::move(expected.error());
        if (unlisted.code == FailureCode::NoChecksumFound)
            unlisted.subject = source.checksum_url;
        else
            unlisted.reason = source.checksum_url;
        return cannot_verify(std::move(unlisted));
    }
    const auto actual = sha256_hex(*body);
    if (!actual) return cannot_verify(actual.error());
    if (*actual != *expected)
        return std::unexpected(
            Failure{FailureCode::ChecksumMismatch, source.url, *expected, *actual});
    return body;
}

}  // namespace

Cancellable<std::filesystem::path> fetch_yt_dlp(const std::filesystem::path& target,
                                                const ToolContext& context,
                                                const FetchWatch& watch) {
    auto body = fetch_verified(context.sources.yt_dlp, context.sources.ca_file, watch);
    if (!body) return std::unexpected(body.error());
    if (watch.is_cancelled()) return cancelled();
    if (target.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return std::unexpected(os_error_text(error));
    }
    if (auto written = write_file_atomically(target, *body, true); !written)
        return std::unexpected(written.error());
    return target;
}

Cancellable<std::filesystem::path> fetch_deno(const std::filesystem::path& target,
                                              const ToolContext& context, const FetchWatch& watch) {
    auto body = fetch_verified(context.sources.deno, context.sources.ca_file, watch);
    if (!body) return std::unexpected(body.error());
    if (watch.is_cancelled()) return cancelled();
    if (auto done = extract_member(*body, tool_file_name(Tool::Deno), target, kMaxToolBytes,
                                   watch.cancelled);
        !done)
        return std::unexpected(done.error());
    return target;
}

Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context, const FetchWatch& watch) {
    auto body = fetch_verified(context.sources.ffmpeg, context.sources.ca_file, watch);
    if (!body) return std::unexpected(body.error());
    if (watch.is_cancelled()) return cancelled();
    return extract_ffmpeg_pair(*body, dir, kMaxToolBytes, watch.cancelled);
}

}  // namespace korvane
