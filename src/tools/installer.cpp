#include "tools/installer.h"

#include "common/paths.h"

#include "tools/locations.h"
#include "tools/release_fetch.h"

namespace korvane {

namespace {

using Lines = std::vector<std::string>;
using Fetch = std::expected<std::filesystem::path, std::string> (*)(const std::filesystem::path&,
                                                                    const ToolContext&);

std::string text(Language language, std::string_view key) {
    return std::string(tr(language, key));
}

// yt-dlp or Deno: its lines go to lines; returns the tool's path, or the text ending the run.
std::expected<std::filesystem::path, std::string> install_one(Language language,
                                                              const ToolContext& context,
                                                              const std::filesystem::path& target,
                                                              std::string_view name, Fetch fetch,
                                                              Lines& lines) {
    const bool present = tool_exists(target);
    lines.push_back(text(language, present ? "updating_tool" : "installing_tool") + " " +
                    std::string(name));
    auto fetched = fetch(target, context);
    if (fetched) {
        lines.push_back(text(language, present ? "tool_updated" : "tool_installed") + " " +
                        std::string(name) + ": " + path_to_utf8(*fetched));
        return *fetched;
    }
    if (!present) return std::unexpected(fetched.error());
    lines.push_back(text(language, "tool_update_failed") + " " + std::string(name) + ": " +
                    fetched.error());
    return target;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> install_all_tools(Language language,
                                                                       const ToolContext& context) {
    Lines lines;
    const auto yt_dlp_target = yt_dlp_install_path(context);
    if (!yt_dlp_target) return std::unexpected(text(language, "unable_determine_install_location"));
    auto yt_dlp = install_one(language, context, *yt_dlp_target, "yt-dlp", fetch_yt_dlp, lines);
    if (!yt_dlp) return std::unexpected(yt_dlp.error());

    const auto deno_target = deno_install_path(context);
    if (!deno_target) return std::unexpected(text(language, "unable_determine_install_location"));
    auto deno = install_one(language, context, *deno_target, "deno", fetch_deno, lines);
    if (!deno) return std::unexpected(deno.error());

    auto dir = tool_directory(context);
    if (!dir) {
        if (dir.error().kind == ExecutableDirError::Kind::OsError)
            return std::unexpected(dir.error().text);
        return std::unexpected(text(language, "unable_determine_executable_dir"));
    }
    std::filesystem::path ffmpeg = ffmpeg_install_path(*dir);
    std::filesystem::path ffprobe = ffprobe_install_path(*dir);
    const bool present = tool_exists(ffmpeg) && tool_exists(ffprobe);
    lines.push_back(
        text(language, present ? "ffmpeg_ffprobe_updating" : "ffmpeg_ffprobe_installing"));
    if (auto pair = fetch_ffmpeg(*dir, context)) {
        const std::string done = text(language, present ? "tool_updated" : "tool_installed");
        std::tie(ffmpeg, ffprobe) = *pair;
        lines.push_back(done + " " + path_to_utf8(ffmpeg));
        lines.push_back(done + " " + path_to_utf8(ffprobe));
    } else if (!present) {
        return std::unexpected(pair.error());
    } else {
        lines.push_back(text(language, "ffmpeg_ffprobe_update_failed") + " " + pair.error());
    }

    lines.push_back(text(language, "yt_dlp_path") + " " + path_to_utf8(*yt_dlp));
    lines.push_back(text(language, "deno_path") + " " + path_to_utf8(*deno));
    lines.push_back(text(language, "ffmpeg_path") + " " + path_to_utf8(ffmpeg));
    lines.push_back(text(language, "ffprobe_path") + " " + path_to_utf8(ffprobe));
    return lines;
}

}  // namespace korvane
