// Decoded pictures and the smaller levels of their mipmap chains. Free of
// OpenGL and Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scene {

// Decoded picture, rows from the top, 8 bits per channel: grey (1 channel)
// or RGB (3 channels, in that order).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;

    // Holds width x height pixels of 1 or 3 channels.
    bool valid() const;
    // Channel c (0 red, 1 green, 2 blue) of the pixel at column x, row y; a
    // grey picture gives its one value for every channel.
    std::uint8_t channel(int x, int y, int c) const
    {
        const std::size_t pixel = std::size_t(y) * std::size_t(width) + std::size_t(x);
        return pixels[pixel * std::size_t(channels) + (channels == 1 ? 0 : std::size_t(c))];
    }
};

// The next level of a mipmap chain: each side halved, rounded down, at least
// 1; every pixel the mean of the source pixels under it, weighted by the area
// each covers (odd sides: a pixel covers two and a part of a third). Same
// channels as the source.
Image halvedImage(const Image& source);
// The whole chain below a picture: halvedImage of it, of that, and so on down
// to 1 × 1. Empty for a picture that is not valid.
std::vector<Image> mipmapChain(const Image& source);

}  // namespace scene
