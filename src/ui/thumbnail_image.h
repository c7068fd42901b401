// The picture of a probed link decoded from the bytes its fetch brought: JPEG or PNG, as sites
// serve thumbnails.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane {

struct ThumbnailImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height pixels, four bytes each
};

// nullopt when bytes are not a JPEG or PNG picture: such a thumbnail is not shown.
std::optional<ThumbnailImage> decode_thumbnail(std::string_view bytes);

}  // namespace korvane
