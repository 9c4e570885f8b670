/*
 * Shrinks 8-bit pictures by area averaging and builds mipmap chains from them. halvedImage asks
 * footprints for the weights of each axis, applies them across and then down, and keeps floats in
 * between so that values are rounded only once. mipmapChain feeds each result back in until both
 * sides are 1. A picture that fails valid() gives an empty result.
 */
#include <algorithm>
#include <cmath>

#include "scene/image.h"

namespace scene {

// The signs are checked before the casts, since a negative side would turn into a huge
// std::size_t. Spare bytes at the end of pixels are allowed.
bool Image::valid() const
{
    return width > 0 && height > 0 && (channels == 1 || channels == 3) &&
           pixels.size() >= std::size_t(width) * std::size_t(height) * std::size_t(channels);
}

namespace {

// How one side of n pixels shrinks to m: for every new pixel, the first old
// pixel under it and the share of each old pixel it covers (at most four:
// a new pixel spans between 2 and 3 old ones, which may start part-way).
struct Footprint {
    int first = 0;
    int count = 0;
    float weights[4] = {0, 0, 0, 0};
};

// The weights of a new pixel add up to 1, up to rounding. For n = 5, m = 2 the scale is 2.5: pixel
// 0 spans 0 to 2.5 and gets 0.4, 0.4, 0.2; pixel 1 starts at old pixel 2 with 0.2, 0.4, 0.4.
std::vector<Footprint> footprints(int n, int m)
{
    std::vector<Footprint> result(static_cast<std::size_t>(m));
    const double scale = double(n) / double(m);
    for (int i = 0; i < m; ++i) {
        const double from = i * scale;
        // The last span ends at exactly n, so rounding in the product cannot cut off the far edge.
        const double to = i + 1 == m ? double(n) : (i + 1) * scale;
        Footprint& f = result[std::size_t(i)];
        f.first = int(std::floor(from));
        for (int j = f.first; j < n && j < to && f.count < 4; ++j) {
            const double covered = std::min<double>(j + 1, to) - std::max<double>(j, from);
            f.weights[f.count++] = float(covered / (to - from));
        }
    }
    return result;
}

}  // namespace

Image halvedImage(const Image& source)
{
    Image out;
    if (!source.valid())
        return out;
    // A side of 1 stays 1 while the other still shrinks: 5 × 1 becomes 2 × 1.
    out.width = std::max(1, source.width / 2);
    out.height = std::max(1, source.height / 2);
    out.channels = source.channels;
    const int c = source.channels;
    const std::vector<Footprint> across = footprints(source.width, out.width);
    const std::vector<Footprint> down = footprints(source.height, out.height);

    // Across first, into one row of sums per source row; then down.
    std::vector<float> narrowed(std::size_t(out.width) * std::size_t(source.height) * std::size_t(c));
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.pixels.data() + std::size_t(y) * std::size_t(source.width) * std::size_t(c);
        float* into = narrowed.data() + std::size_t(y) * std::size_t(out.width) * std::size_t(c);
        for (int x = 0; x < out.width; ++x) {
            const Footprint& f = across[std::size_t(x)];
            for (int k = 0; k < c; ++k) {
                float sum = 0;
                for (int j = 0; j < f.count; ++j)
                    sum += f.weights[j] * row[std::size_t(f.first + j) * std::size_t(c) + std::size_t(k)];
                into[std::size_t(x) * std::size_t(c) + std::size_t(k)] = sum;
            }
        }
    }
    const std::size_t outRow = std::size_t(out.width) * std::size_t(c);
    out.pixels.resize(outRow * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const Footprint& f = down[std::size_t(y)];
        for (std::size_t i = 0; i < outRow; ++i) {
            float sum = 0;
            for (int j = 0; j < f.count; ++j)
                sum += f.weights[j] * narrowed[std::size_t(f.first + j) * outRow + i];
            // The float weights may add up to a little over 1; without the clamp a sum rounded to
            // 256 would wrap to 0.
            out.pixels[std::size_t(y) * outRow + i] = std::uint8_t(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

std::vector<Image> mipmapChain(const Image& source)
{
    std::vector<Image> chain;
    if (!source.valid())
        return chain;
    // Halving a 1 × 1 picture gives 1 × 1 again, so its chain stays empty. The source itself is
    // never in the chain: 5 × 3 gives 2 × 1, then 1 × 1.
    if (source.width > 1 || source.height > 1)
        chain.push_back(halvedImage(source));
    while (!chain.empty() && (chain.back().width > 1 || chain.back().height > 1)) {
        Image next = halvedImage(chain.back());
        chain.push_back(std::move(next));
    }
    return chain;
}

}  // namespace scene
