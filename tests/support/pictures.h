// Pictures made in memory for the thumbnail tests: a PNG of any size and colour (stored, not
// compressed), and the start of a JPEG whose header names any size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::test {

inline std::uint32_t png_crc(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void png_chunk(std::string& out, std::string_view type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type) + std::string(data);
    out += typed;
    put32(out, png_crc(typed));
}

// An RGBA PNG of width x height in one colour.
inline std::string png_picture(std::uint32_t width, std::uint32_t height,
                               std::array<unsigned char, 4> colour = {200, 100, 50, 255}) {
    std::string raw;  // each row: filter 0, then its pixels
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (std::uint32_t x = 0; x < width; ++x)
            raw.append(reinterpret_cast<const char*>(colour.data()), 4);
    }
    std::string zlib = "\x78\x01";  // deflate in stored blocks of at most 65535 bytes
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + n >= raw.size() ? '\1' : '\0');
        zlib.push_back(static_cast<char>(n & 0xFF));
        zlib.push_back(static_cast<char>(n >> 8));
        zlib.push_back(static_cast<char>(~n & 0xFF));
        zlib.push_back(static_cast<char>((~n >> 8) & 0xFF));
        zlib.append(raw, at, n);
    }
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, (b << 16) | a);
    std::string header;
    put32(header, width);
    put32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    png_chunk(png, "IHDR", header);
    png_chunk(png, "IDAT", zlib);
    png_chunk(png, "IEND", "");
    return png;
}

// A PNG's signature and header naming width x height, and no pixels: a few dozen bytes.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    std::string header;
    put32(header, width);
    put32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    png_chunk(png, "IHDR", header);
    return png;
}

// A JPEG's start of image and frame header (baseline, three components) naming width x
// height, and nothing after.
inline std::string jpeg_header_only(std::uint16_t width, std::uint16_t height) {
    std::string jpeg = "\xFF\xD8\xFF\xC0";
    const unsigned char frame[] = {0x00,
                                   0x11,
                                   0x08,
                                   static_cast<unsigned char>(height >> 8),
                                   static_cast<unsigned char>(height & 0xFF),
                                   static_cast<unsigned char>(width >> 8),
                                   static_cast<unsigned char>(width & 0xFF),
                                   0x03,
                                   0x01,
                                   0x22,
                                   0x00,
                                   0x02,
                                   0x11,
                                   0x01,
                                   0x03,
                                   0x11,
                                   0x01};
    jpeg.append(reinterpret_cast<const char*>(frame), sizeof frame);
    return jpeg;
}

}  // namespace korvane::test
