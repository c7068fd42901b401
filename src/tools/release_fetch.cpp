/*
 * Downloads a release asset into memory, compares its SHA-256 with the published one, and only
 * then lets anything reach the disk. The three fetch functions share fetch_verified, which takes
 * the checksum from the caller or has checksum_of download it; they differ in how the verified
 * bytes become files. A cancel is passed on as itself at each stage, never wrapped in a failure,
 * so that callers can tell the two apart.
 */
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

HttpsGet request_of(std::string_view url, const HttpsLimits& limits, const ToolContext& context,
                    const std::function<bool()>& cancelled) {
    // Progress is left unset here and added for the asset alone, so the bytes of the checksum list
    // do not show up as the tool's download.
    HttpsGet request;
    request.url = url;
    request.limits = limits;
    request.ca_file = context.sources.ca_file;
    request.proxy = context.proxy;
    request.cancelled = cancelled;
    return request;
}

std::unexpected<Cancelled> cancelled() {
    return std::unexpected(Cancelled{});
}

// The outer failure names the asset that could not be verified, and the reason beneath it keeps
// the cause.
Failure cannot_verify(const ReleaseSource& source, JobError reason) {
    return caused_by(Failure{FailureCode::NotVerified, source.url}, std::move(reason));
}

Cancellable<std::string> checksum_of(const ReleaseSource& source, const ToolContext& context,
                                     const FetchWatch& watch) {
    // A copy, so that the smaller body limit holds for the checksum list while the asset keeps the
    // source's own.
    HttpsLimits listing_limits = source.limits;
    listing_limits.max_body = kMaxChecksumBytes;
    auto listing =
        https_get(request_of(source.checksum_url, listing_limits, context, watch.cancelled));
    // Must precede the wrapping below, which would turn the cancel into a NotVerified failure.
    if (!listing && is_cancelled(listing.error())) return cancelled();
    if (!listing) return std::unexpected(cannot_verify(source, std::move(listing.error())));
    auto expected = published_sha256(*listing, source.asset_name);
    if (!expected) {
        // The list's URL is what the reader of the words needs to look at.
        Failure unlisted = std::move(expected.error());
        // NoChecksumFound arrives without a subject, so the URL can go there. ChecksumNotListed
        // already carries the asset name as its subject, so there the URL becomes the reason.
        if (unlisted.code == FailureCode::NoChecksumFound)
            unlisted.subject = source.checksum_url;
        else
            unlisted.reason = source.checksum_url;
        return std::unexpected(cannot_verify(source, std::move(unlisted)));
    }
    return std::move(*expected);
}

// The asset's bytes, once their SHA-256 matches the checksum published with them.
Cancellable<std::string> fetch_verified(const ReleaseSource& source, const ToolContext& context,
                                        const FetchWatch& watch, const std::string* published) {
    // The asset first, so a failed download reads as that request's own error.
    HttpsGet asset = request_of(source.url, source.limits, context, watch.cancelled);
    asset.progress = watch.progress;
    auto body = https_get(asset);
    if (!body) return body;
    std::string expected;
    // A caller that already holds the checksum saves the second request; null means it is looked
    // up now.
    if (published) {
        expected = *published;
    } else {
        auto listed = checksum_of(source, context, watch);
        if (!listed) return std::unexpected(std::move(listed.error()));
        expected = std::move(*listed);
    }
    const auto actual = sha256_hex(*body);
    if (!actual) return std::unexpected(cannot_verify(source, actual.error()));
    // This compares text, so a checksum passed in must be spelled as sha256_hex spells it, letter
    // case included.
    if (*actual != expected)
        return std::unexpected(
            Failure{FailureCode::ChecksumMismatch, source.url, expected, *actual});
    return body;
}

}  // namespace

Cancellable<std::string> published_checksum(const ReleaseSource& source, const ToolContext& context,
                                            const FetchWatch& watch) {
    return checksum_of(source, context, watch);
}

Cancellable<std::filesystem::path> fetch_yt_dlp(const std::filesystem::path& target,
                                                const ToolContext& context, const FetchWatch& watch,
                                                const std::string* published) {
    auto body = fetch_verified(context.source(Tool::YtDlp), context, watch, published);
    if (!body) return std::unexpected(body.error());
    // Hashing does not poll for a cancel, so one that came meanwhile is caught here, before the
    // folder is created or the old file replaced.
    if (watch.is_cancelled()) return cancelled();
    // A bare file name has an empty parent path, for which there is no folder to create.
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
                                              const ToolContext& context, const FetchWatch& watch,
                                              const std::string* published) {
    auto body = fetch_verified(context.sources.deno, context, watch, published);
    if (!body) return std::unexpected(body.error());
    if (watch.is_cancelled()) return cancelled();
    // The archive is passed as a view into body, which therefore has to live until the extraction
    // returns. The target's folder is left to extract_member.
    if (auto done = extract_member(*body, tool_file_name(Tool::Deno), target, kMaxToolBytes,
                                   watch.cancelled);
        !done)
        return std::unexpected(done.error());
    return target;
}

Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> fetch_ffmpeg(
    const std::filesystem::path& dir, const ToolContext& context, const FetchWatch& watch,
    const std::string* published) {
    auto body = fetch_verified(context.sources.ffmpeg, context, watch, published);
    if (!body) return std::unexpected(body.error());
    if (watch.is_cancelled()) return cancelled();
    // Both files go through one call, because two separate extractions could leave a new ffmpeg
    // beside an old ffprobe.
    return extract_ffmpeg_pair(*body, dir, kMaxToolBytes, watch.cancelled);
}

}  // namespace korvane
