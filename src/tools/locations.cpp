/*
 * Joins tool file names and config.json onto one folder, and fetches yt-dlp when it is absent. The
 * folder is resolved again on each call and nothing is cached, so callers passing different
 * contexts do not affect one another. Building a path does not check that the file exists;
 * tool_exists answers that separately.
 */
#include "tools/locations.h"

#include <system_error>

#include "common/text.h"
#include "platform/tool_assets.h"
#include "tools/release_fetch.h"

namespace korvane {

std::expected<std::filesystem::path, ExecutableDirError> tool_directory(
    const ToolContext& context) {
    if (context.directory) return *context.directory;
    return executable_dir();
}

std::optional<std::filesystem::path> config_file_path(const ToolContext& context) {
    auto dir = tool_directory(context);
    if (!dir) return std::nullopt;
    return *dir / "config.json";
}

std::optional<std::filesystem::path> yt_dlp_install_path(const ToolContext& context) {
    auto dir = tool_directory(context);
    if (!dir) return std::nullopt;
    return *dir / tool_file_name("yt-dlp");
}

std::optional<std::filesystem::path> deno_install_path(const ToolContext& context) {
    auto dir = tool_directory(context);
    if (!dir) return std::nullopt;
    return *dir / tool_file_name("deno");
}

std::filesystem::path ffmpeg_install_path(const std::filesystem::path& dir) {
    return dir / tool_file_name("ffmpeg");
}

std::filesystem::path ffprobe_install_path(const std::filesystem::path& dir) {
    return dir / tool_file_name("ffprobe");
}

// The error_code overload makes a failed lookup, such as a denied folder, come back as false
// instead of throwing. A directory at path counts as existing too.
bool tool_exists(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

// Looks for ffmpeg alone; whether ffprobe is beside it does not change the answer.
std::optional<std::filesystem::path> ffmpeg_directory(const ToolContext& context) {
    auto dir = tool_directory(context);
    if (!dir || !tool_exists(ffmpeg_install_path(*dir))) return std::nullopt;
    return *dir;
}

Cancellable<std::filesystem::path> ensure_yt_dlp(const ToolContext& context,
                                                 const FetchWatch& watch) {
    // A file already there is returned at once, with no download and no checksum or version check.
    if (auto path = yt_dlp_install_path(context); path && tool_exists(*path)) return *path;
    auto path = yt_dlp_install_path(context);
    if (!path) return std::unexpected(std::string("Unable to determine yt-dlp install location"));
    return fetch_yt_dlp(*path, context, watch);
}

}  // namespace korvane
