/*
 * Turns the bytes of a JPEG or PNG into a small RGBA picture. decode_thumbnail reads the header
 * first and refuses by it, so the full-size buffer is made only for a picture within the side
 * limit. The decoded pixels then go through scaled_down, and only its result outlives the call.
 */
#include "app/thumbnail_image.h"

// Static, so that this copy (JPEG and PNG, for pictures) and the program's own (PNG, for its
// icon) do not meet at link time.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>

namespace korvane {

namespace {

// stb_image's buffer has to go back through stbi_image_free, not delete; held this way it is freed
// on each return path.
struct PixelsDeleter {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// Each pixel of the smaller picture the mean of the source's pixels it covers.
ThumbnailImage scaled_down(const stbi_uc* pixels, int source_width, int source_height) {
    // The smallest ratio makes both sides fit and keeps the proportions, and 1.0 keeps a small
    // picture from being enlarged. 1024x1024 has ratios 0.5 and 0.25, so it becomes 256x256.
    const double scale = std::min({1.0, static_cast<double>(kThumbnailShownWidth) / source_width,
                                   static_cast<double>(kThumbnailShownHeight) / source_height});
    ThumbnailImage image;
    // A very flat picture would lose a side: 4096x4 scales by 0.125 to a height of 0.5, cut to 0
    // and raised to 1 here.
    image.width = std::max(1, static_cast<int>(source_width * scale));
    image.height = std::max(1, static_cast<int>(source_height * scale));
    const auto width = static_cast<std::size_t>(source_width);
    const auto height = static_cast<std::size_t>(source_height);
    const auto out_width = static_cast<std::size_t>(image.width);
    const auto out_height = static_cast<std::size_t>(image.height);
    image.rgba.resize(out_width * out_height * 4);
    for (std::size_t y = 0; y < out_height; ++y) {
        // Integer bounds let neighbouring blocks meet without gap or overlap: 5 rows into 2 gives
        // rows 0 to 1 and 2 to 4. A block has at least one row, so count below is never 0.
        const std::size_t y0 = y * height / out_height;
        const std::size_t y1 = std::max(y0 + 1, (y + 1) * height / out_height);
        for (std::size_t x = 0; x < out_width; ++x) {
            const std::size_t x0 = x * width / out_width;
            const std::size_t x1 = std::max(x0 + 1, (x + 1) * width / out_width);
            std::size_t sum[4] = {0, 0, 0, 0};
            for (std::size_t sy = y0; sy < y1; ++sy)
                for (std::size_t sx = x0; sx < x1; ++sx)
                    for (std::size_t c = 0; c < 4; ++c)
                        sum[c] += pixels[(sy * width + sx) * 4 + c];
            const std::size_t count = (y1 - y0) * (x1 - x0);
            unsigned char* out = &image.rgba[(y * out_width + x) * 4];
            // Adding half of count rounds to the nearest value: a sum of 7 over 4 pixels gives 9 /
            // 4 = 2, where plain division gives 1.
            for (std::size_t c = 0; c < 4; ++c)
                out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
        }
    }
    return image;
}

}  // namespace

std::expected<ThumbnailImage, ThumbnailRefusal> decode_thumbnail(std::string_view bytes) {
    // stb_image takes the length as an int, so a longer input has to be refused before the cast.
    if (bytes.empty() || bytes.size() > INT_MAX)
        return std::unexpected(ThumbnailRefusal::NotAnImage);
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels) || width < 1 || height < 1)
        return std::unexpected(ThumbnailRefusal::NotAnImage);
    if (width > kThumbnailLargestSide || height > kThumbnailLargestSide)
        return std::unexpected(ThumbnailRefusal::TooLarge);
    // The last argument asks for four channels whatever the file holds, which scaled_down's step
    // of 4 relies on; channels only receives the file's own count.
    const std::unique_ptr<stbi_uc, PixelsDeleter> pixels(
        stbi_load_from_memory(data, size, &width, &height, &channels, 4));
    // The decoder writes width and height again, so the limits are checked anew on the values that
    // scaled_down will use.
    if (!pixels || width < 1 || height < 1 || width > kThumbnailLargestSide ||
        height > kThumbnailLargestSide)
        return std::unexpected(ThumbnailRefusal::Undecodable);
    return scaled_down(pixels.get(), width, height);
}

}  // namespace korvane
