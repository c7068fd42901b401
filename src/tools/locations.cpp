/*
 * Derives the paths of the tools and config.json from the context's folder and checks the disk
 * afresh on each call, keeping no state. An unknown folder becomes nullopt, or a failure in
 * ensure_yt_dlp.
 */
#include "tools/locations.h"

#include <system_error>

namespace korvane {

std::optional<std::filesystem::path> config_file_path(const ToolContext& context) {
    if (!context.directory) return std::nullopt;
    return *context.directory / "config.json";
}

std::optional<std::filesystem::path> tool_path(const ToolContext& context, Tool tool) {
    if (!context.directory) return std::nullopt;
    return *context.directory / tool_file_name(tool);
}

bool tool_exists(const std::filesystem::path& path) {
    std::error_code error;
    // This overload reports trouble through error instead of throwing, so a path that cannot be
    // examined counts as absent.
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

std::optional<std::filesystem::path> ffmpeg_directory(const ToolContext& context) {
    const auto ffmpeg = tool_path(context, Tool::Ffmpeg);
    if (!ffmpeg || !tool_exists(*ffmpeg)) return std::nullopt;
    return context.directory;
}

Cancellable<std::filesystem::path> ensure_yt_dlp(const ToolContext& context,
                                                 const FetchWatch& watch) {
    const auto path = tool_path(context, Tool::YtDlp);
    if (!path) return std::unexpected(Failure{FailureCode::NoToolFolder});
    // Existence is the whole test: a file already there is returned without a request, whatever
    // its release.
    if (tool_exists(*path)) return *path;
    return fetch_yt_dlp(*path, context, watch);
}

}  // namespace korvane
