// A thumbnail's bytes as a site could send them: what its header names is checked before any
// pixel is decoded, and what is decoded is scaled down to the card's size.
#include <gtest/gtest.h>

#include <string>

#include "app/thumbnail_image.h"
#include "support/pictures.h"

namespace korvane {
namespace {

TEST(ThumbnailImage, HostilePicturesAreRefusedByTheirHeader) {
    const std::string whole = test::png_picture(8, 4);
    struct Case {
        const char* what;
        std::string bytes;
        ThumbnailRefusal refusal;
    };
    const Case cases[] = {
        // A few dozen bytes that would decode to gigabytes.
        {"png 16000x16000", test::png_header_only(16000, 16000), ThumbnailRefusal::TooLarge},
        {"png 4097 wide", test::png_header_only(4097, 10), ThumbnailRefusal::TooLarge},
        {"png 4097 high", test::png_header_only(10, 4097), ThumbnailRefusal::TooLarge},
        {"png 2^31 wide", test::png_header_only(0x80000000u, 1), ThumbnailRefusal::NotAnImage},
        {"jpeg 16000x16000", test::jpeg_header_only(16000, 16000), ThumbnailRefusal::TooLarge},
        {"jpeg 65535x65535", test::jpeg_header_only(65535, 65535), ThumbnailRefusal::TooLarge},
        // Cut inside the header: nothing says its size.
        {"png cut in its header", whole.substr(0, 20), ThumbnailRefusal::NotAnImage},
        {"jpeg cut in its header", test::jpeg_header_only(64, 64).substr(0, 9),
         ThumbnailRefusal::NotAnImage},
        // The header passes, the pixels are not there.
        {"png cut in its pixels", whole.substr(0, whole.size() - 40),
         ThumbnailRefusal::Undecodable},
        {"jpeg header alone", test::jpeg_header_only(64, 64), ThumbnailRefusal::Undecodable},
        {"a page", "<html><body>Not found, but said with 200</body></html>\n",
         ThumbnailRefusal::NotAnImage},
        {"nothing", "", ThumbnailRefusal::NotAnImage},
    };
    for (const Case& c : cases) {
        const auto image = decode_thumbnail(c.bytes);
        ASSERT_FALSE(image) << c.what;
        EXPECT_EQ(image.error(), c.refusal) << c.what;
    }
}

TEST(ThumbnailImage, ScaledDownToTheCardsSize) {
    struct Case {
        std::uint32_t width, height;
        int shown_width, shown_height;
    };
    const Case cases[] = {
        {8, 4, 8, 4},                                    // small ones as they are
        {512, 256, 512, 256},   {4096, 1024, 512, 128},  // wide: by its width
        {1000, 4000, 64, 256},                           // tall: by its height
        {4096, 4096, 256, 256},
    };
    for (const Case& c : cases) {
        const auto image =
            decode_thumbnail(test::png_picture(c.width, c.height, {200, 100, 50, 255}));
        ASSERT_TRUE(image) << c.width << "x" << c.height;
        EXPECT_EQ(image->width, c.shown_width) << c.width << "x" << c.height;
        EXPECT_EQ(image->height, c.shown_height) << c.width << "x" << c.height;
        ASSERT_EQ(image->rgba.size(), static_cast<std::size_t>(c.shown_width) *
                                          static_cast<std::size_t>(c.shown_height) * 4);
        // The mean of one colour is that colour.
        EXPECT_EQ(image->rgba[0], 200);
        EXPECT_EQ(image->rgba[image->rgba.size() - 3], 100);
        EXPECT_EQ(image->rgba[image->rgba.size() - 1], 255);
    }
}

}  // namespace
}  // namespace korvane
