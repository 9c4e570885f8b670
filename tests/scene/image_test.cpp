// Decoded pictures and the mipmap levels made from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/jpeg.h"

using scene::Image;

namespace {

Image grey(int w, int h, std::vector<std::uint8_t> pixels) { return Image{w, h, 1, std::move(pixels)}; }

// PANEL_SOURCE_ASSET_DIR is a string literal, so wrapping it in std::string first is what lets +
// join the folder, the slash and the file name.
std::string asset(const char* file) { return std::string(PANEL_SOURCE_ASSET_DIR) + "/" + file; }

}  // namespace

TEST(HalvedImage, EachPixelIsTheAreaWeightedMeanOfTheSourcePixelsUnderIt)
{
    struct Case {
        const char* what;
        Image source;
        int width, height;
        std::vector<std::uint8_t> expected;
    };
    // Pixels are listed row by row. In the first case the left block holds 0, 1, 2, 2, mean 1.25,
    // stored as 1. In the 5-wide case each result pixel covers 2.5 source pixels, so the middle
    // 100 is split between both: 0.2 · 100 = 20 on the left, 0.2 · 100 + 0.4 · 200 + 0.4 · 200 =
    // 180 on the right. Exact halves round up: 227.5 gives 228 and 127.5 gives 128.
    const Case cases[] = {
        {"even sides: 2 x 2 blocks, rounded to nearest", grey(4, 2, {0, 1, 10, 20, 2, 2, 30, 40}), 2, 1, {1, 25}},
        {"odd width 5 -> 2: shares 0.4 0.4 0.2 and 0.2 0.4 0.4", grey(5, 1, {0, 0, 100, 200, 200}), 2, 1, {20, 180}},
        {"odd width 3 -> 1: three thirds", grey(3, 1, {30, 60, 120}), 1, 1, {70}},
        {"a side of 1 stays 1", grey(1, 4, {0, 100, 200, 255}), 1, 2, {50, 228}},
        {"1 x 1 stays 1 x 1", grey(1, 1, {77}), 1, 1, {77}},
        {"RGB: channels averaged apart", Image{2, 1, 3, {255, 0, 10, 0, 255, 20}}, 1, 1, {128, 128, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image out = scene::halvedImage(c.source);
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.channels, c.source.channels);
        EXPECT_EQ(out.pixels, c.expected);
    }
}

TEST(HalvedImage, ChainOfAnOddPictureEndsAtOnePixelAndKeepsAFlatColour)
{
    // Shares that do not add up to 1 darken or brighten a flat picture level by level.
    Image level{391, 1200, 3, std::vector<std::uint8_t>(391 * 1200 * 3, 0)};
    // The three channels differ, so mixing them up shows as well. 255 and 1 sit at or next to the
    // ends of the byte range, where a small error in the shares would clip or vanish.
    for (std::size_t i = 0; i < level.pixels.size(); i += 3) {
        level.pixels[i] = 255;
        level.pixels[i + 1] = 1;
        level.pixels[i + 2] = 128;
    }
    int levels = 0;
    while (level.width > 1 || level.height > 1) {
        level = scene::halvedImage(level);
        ASSERT_TRUE(level.valid());
        ++levels;
        // The corners include the last column and row, where an odd side gets its fractional
        // shares. Once a side is down to 1, both values name the same pixel.
        for (int x : {0, level.width - 1})
            for (int y : {0, level.height - 1}) {
                EXPECT_EQ(level.channel(x, y, 0), 255);
                EXPECT_EQ(level.channel(x, y, 1), 1);
                EXPECT_EQ(level.channel(x, y, 2), 128);
            }
    }
    EXPECT_EQ(levels, 10);  // 1200 -> 600 -> ... -> 2 -> 1: floor(log2(1200)) halvings
}

// The chain a texture's smaller levels are uploaded from: each level halved
// from the one before, the last one 1 x 1, none below a 1 x 1 picture.
TEST(MipmapChain, EveryLevelHalvedFromTheOneBeforeDownToOnePixel)
{
    Image source{5, 12, 1, std::vector<std::uint8_t>(60)};
    // The remainder is below 251, so the cast to a byte loses nothing, and the 60 values all
    // differ, so a level built from the wrong pixels would not match by chance.
    for (std::size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = std::uint8_t(i * 37 % 251);
    const std::vector<Image> chain = scene::mipmapChain(source);
    ASSERT_EQ(chain.size(), 3u);  // 2 x 6, 1 x 3, 1 x 1
    // Expected levels come from halvedImage itself, so this test covers only the chaining; the
    // averaging has its own table of cases. The pointer moves from the source to each level in
    // turn, and stays good because the chain is not changed meanwhile.
    const Image* before = &source;
    for (const Image& level : chain) {
        const Image expected = scene::halvedImage(*before);
        EXPECT_EQ(level.width, expected.width);
        EXPECT_EQ(level.height, expected.height);
        EXPECT_EQ(level.pixels, expected.pixels);
        before = &level;
    }
    EXPECT_EQ(chain.back().width, 1);
    EXPECT_EQ(chain.back().height, 1);

    EXPECT_TRUE(scene::mipmapChain(Image{1, 1, 3, std::vector<std::uint8_t>(3)}).empty());
    EXPECT_TRUE(scene::mipmapChain(Image{4, 4, 1, std::vector<std::uint8_t>(15)}).empty()) << "short of pixels";
}

TEST(HalvedImage, NothingFromAPictureThatIsNotOne)
{
    EXPECT_FALSE(scene::halvedImage(Image{}).valid());
    EXPECT_FALSE(scene::halvedImage(Image{4, 4, 1, std::vector<std::uint8_t>(15)}).valid()) << "short of pixels";
    // Here the 16 bytes do fit 2 x 2 x 4, so it is the channel count alone that gets the picture
    // refused.
    EXPECT_FALSE(scene::halvedImage(Image{2, 2, 4, std::vector<std::uint8_t>(16)}).valid()) << "4 channels";
}

TEST(LoadJpeg, GreyPicturesStayOneChannelColourOnesAreRgb)
{
    const Image dial = scene::loadJpeg(asset("ias_dial.jpg"));
    EXPECT_EQ(dial.channels, 1);
    EXPECT_TRUE(dial.valid());
    EXPECT_EQ(dial.channel(10, 20, 0), dial.channel(10, 20, 2)) << "grey reads the same in every channel";
    const Image eadi = scene::loadJpeg(asset("eadi.jpg"));
    EXPECT_EQ(eadi.channels, 3);
    EXPECT_TRUE(eadi.valid());
    // The sky of the attitude ball is blue: a colour picture kept its colours.
    bool coloured = false;
    // Walks down the middle column, every seventh row, until blue exceeds red by more than 40. A
    // picture flattened to grey has equal channels and would never pass.
    for (int y = 0; y < eadi.height && !coloured; y += 7)
        coloured = eadi.channel(eadi.width / 2, y, 2) > eadi.channel(eadi.width / 2, y, 0) + 40;
    EXPECT_TRUE(coloured);
}
