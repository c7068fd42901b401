#include "ui/thumbnail_image.h"

// Static, so that this copy (JPEG and PNG, for pictures) and the program's own (PNG, for its
// icon) do not meet at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <climits>

namespace korvane {

std::optional<ThumbnailImage> decode_thumbnail(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
    ThumbnailImage image;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &image.width,
                                            &image.height, &channels, 4);
    if (!pixels) return std::nullopt;
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(image.width) *
                                           static_cast<std::size_t>(image.height) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace korvane
