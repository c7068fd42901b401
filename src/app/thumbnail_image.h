// The picture of a probed link decoded from the bytes its fetch brought: JPEG or PNG, as sites
// serve thumbnails. Decoded by the fetch's job, never in a frame, and made no larger than the
// card shows it.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

namespace korvane {

// A picture whose header names a larger side is refused before anything is decoded: a small
// file can name 16000x16000 pixels, a gigabyte once decoded.
inline constexpr int kThumbnailLargestSide = 4096;
// What is decoded is scaled down to fit these, about twice what the card shows.
inline constexpr int kThumbnailShownWidth = 512;
inline constexpr int kThumbnailShownHeight = 256;

struct ThumbnailImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height pixels, four bytes each
};

enum class ThumbnailRefusal {
    NotAnImage,   // its header is no JPEG or PNG header (a truncated one neither)
    TooLarge,     // its header names a side over kThumbnailLargestSide
    Undecodable,  // the header passed, the decoding failed
};

// The picture, scaled down to kThumbnailShownWidth x kThumbnailShownHeight when larger; the
// first two refusals are told by the header alone.
std::expected<ThumbnailImage, ThumbnailRefusal> decode_thumbnail(std::string_view bytes);

}  // namespace korvane
