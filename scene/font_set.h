// The bitmap fonts of a panel, looked up by the name its instruments give them
// ("TASFont", "FontsRMI", "EHSIFont", "FontsEADI"). The window, the tests and
// the benchmarks all hand their instruments one of these.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "scene/model.h"

namespace scene {

class FontSet {
public:
    using Source =
        std::function<const BitmapFont*(const std::string& fontName, const std::string& typeface, int pixelHeight)>;

    FontSet() = default;
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // The font of that name; on first use it is made with the given typeface
    // and character height, later uses with the same typeface and height
    // return the same font. A name already made with another typeface or
    // height throws std::invalid_argument naming both faces: one instrument
    // never gets another's face by sharing a name with it. Fonts stay where
    // they are while the set lives.
    const BitmapFont* font(const std::string& fontName, const std::string& typeface, int pixelHeight);
    // The font of that name, or nullptr when none was made.
    const BitmapFont* find(const std::string& fontName) const;

    // The fonts in the order they were made.
    std::size_t size() const { return fonts_.size(); }
    const BitmapFont& operator[](std::size_t i) const { return fonts_[i].font; }

    // font() as a function an instrument's assets hold; the set must outlive it.
    Source source();

private:
    struct Entry {
        std::string name;
        BitmapFont font;
    };
    std::deque<Entry> fonts_;
};

}  // namespace scene
