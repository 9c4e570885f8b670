#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/font_set.h"

using namespace scene;

TEST(FontSet, LooksFontsUpByNameAndMakesEachOnce)
{
    FontSet fonts;
    EXPECT_EQ(fonts.find("EHSIFont"), nullptr);

    const BitmapFont* ehsi = fonts.font("EHSIFont", "Arial", 13);
    ASSERT_NE(ehsi, nullptr);
    EXPECT_EQ(ehsi->name, "Arial");
    EXPECT_EQ(ehsi->pixelHeight, 13);
    EXPECT_EQ(fonts.find("EHSIFont"), ehsi);

    // The same name and face give the font made first; the same name with
    // another typeface or height is refused, and the font stays as made.
    EXPECT_EQ(fonts.font("EHSIFont", "Arial", 13), ehsi);
    EXPECT_THROW(fonts.font("EHSIFont", "Tahoma", 13), std::invalid_argument);
    EXPECT_THROW(fonts.font("EHSIFont", "Arial", 20), std::invalid_argument);
    try {
        fonts.font("EHSIFont", "Tahoma", 20);
        ADD_FAILURE() << "another face under a name in use was given a font";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "font \"EHSIFont\" asked for as Tahoma 20 px, made as Arial 13 px: give it another name");
    }
    EXPECT_EQ(ehsi->name, "Arial");
    EXPECT_EQ(ehsi->pixelHeight, 13);
    EXPECT_EQ(fonts.size(), 1u);

    // Another name is another font, even with the same typeface and height.
    const BitmapFont* other = fonts.font("OtherFont", "Arial", 13);
    EXPECT_NE(other, ehsi);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(&fonts[0], ehsi);
    EXPECT_EQ(&fonts[1], other);
}

TEST(FontSet, FontsStayPutAndKeepDistinctSerials)
{
    FontSet fonts;
    FontSet::Source source = fonts.source();
    const BitmapFont* first = source("TASFont", "7 Segment", 53);
    std::vector<const BitmapFont*> made{first};
    for (int i = 0; i < 200; ++i)
        made.push_back(source("Font" + std::to_string(i), "Verdana", 11));
    // Later fonts move none of the earlier ones.
    EXPECT_EQ(fonts.find("TASFont"), first);
    EXPECT_EQ(first->name, "7 Segment");
    EXPECT_EQ(first->pixelHeight, 53);
    std::set<std::uint64_t> serials;
    for (const BitmapFont* f : made) {
        EXPECT_NE(f->serial, 0u);
        serials.insert(f->serial);
    }
    EXPECT_EQ(serials.size(), made.size());
    EXPECT_EQ(fonts.size(), made.size());
}
