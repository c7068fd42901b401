/*
 * Turns the embedded PNG into raw pixels and runs the window with them, mapping a failure of
 * either step to an error line and exit status 1. The stb_image implementation is compiled here,
 * so no other source file of the program may define STB_IMAGE_IMPLEMENTATION.
 */
#include "main/program.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <optional>

#include "icon_png.h"
#include "platform/console.h"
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

}  // namespace

int run_program(const ToolContext& tools) {
    const auto icon = decode_icon();
    if (!icon) {
        write_error_line("Failed to load embedded icon.png");
        return 1;
    }
    if (auto ran = run_window(*icon, tools); !ran) {
        write_error_line("Error: " + ran.error());
        return 1;
    }
    return 0;
}

}  // namespace korvane
