#include "main/program.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <optional>

#include "app/command_line.h"
#include "common/failure.h"
#include "common/paths.h"
#include "common/text.h"
#include "icon_png.h"
#include "platform/console.h"
#include "platform/single_instance.h"
#include "settings/config.h"
#include "tools/locations.h"
#include "ui/window.h"

namespace korvane {

namespace {

std::optional<IconImage> decode_icon() {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(kIconPng.data(), static_cast<int>(kIconPng.size()),
                                            &width, &height, &channels, 4);
    if (!pixels) return std::nullopt;
    IconImage icon{width, height, {}};
    // The final 4 in the load call asks for four channels whatever the PNG holds, so 32 x 32
    // pixels would be 4096 bytes.
    icon.rgba.assign(
        pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return icon;
}

// The language config.json chose, for what is said before the window opens. Read only: the
// running one owns config.json, a bad one included.
Language configured_language(const ToolContext& tools) {
    if (const auto config = config_file_path(tools))
        if (const auto text = read_file_capped(*config, kMaxConfigFileSize))
            if (const auto parsed = parse_config(*text))
                return parsed->language.value_or(Language::English);
    return Language::English;
}

// This start found korvane running from its folder: it hands its request over and runs
// nothing. 0 when the running one took it; 1 when it could not be reached.
int hand_over(const ToolContext& tools, const std::filesystem::path& folder,
              std::vector<std::string> links) {
    const Language language = configured_language(tools);
    const auto sent = send_to_running_instance(folder, InstanceRequest{std::move(links)});
    const std::string words =
        fill_in(tr(language, sent ? "already_running" : "already_running_unreached"),
                {{"folder", path_to_utf8(folder)}});
    // The window that came to the front says enough; when none did, this start says it.
    if (sent)
        write_error_line(words);
    else
        show_start_message(words);
    return sent ? 0 : 1;
}

}  // namespace

int run_program(const ToolContext& tools, const std::vector<std::string>& arguments) {
    auto links = links_of_arguments(arguments);
    if (!links) {
        const Language language = configured_language(tools);
        show_start_message(failure_text(language, links.error()) + "\n" +
                           std::string(tr(language, "usage")));
        return 2;
    }
    // Before anything is read: a second start on this folder must not run its queue again.
    std::optional<InstanceLock> instance;
    if (tools.directory) {
        auto claimed = claim_program_folder(*tools.directory);
        if (!claimed)
            write_error_line(fill_in(tr(configured_language(tools), "program_folder_not_locked"),
                                     {{"reason", claimed.error()}}));
        else if (!*claimed)
            return hand_over(tools, *tools.directory, std::move(*links));
        else
            instance = std::move(**claimed);
    }
    const auto icon = decode_icon();
    if (!icon) {
        write_error_line(std::string(tr(configured_language(tools), "icon_not_loaded")));
        return 1;
    }
    if (auto ran = run_window(*icon, tools, instance ? &*instance : nullptr, std::move(*links));
        !ran) {
        write_error_line(
            fill_in(tr(configured_language(tools), "window_failed"), {{"reason", ran.error()}}));
        return 1;
    }
    return 0;
}

}  // namespace korvane
