/*
 * Finds or makes fonts by name in one growing list; font() asks find() first and source() wraps
 * font(), so both routes share the same entries and the same check for a conflicting face.
 */
#include "scene/font_set.h"

#include <stdexcept>

namespace scene {

const BitmapFont* FontSet::font(const std::string& fontName, const std::string& typeface, int pixelHeight)
{
    if (const BitmapFont* known = find(fontName)) {
        if (known->name != typeface || known->pixelHeight != pixelHeight)
            throw std::invalid_argument("font \"" + fontName + "\" asked for as " + typeface + " " +
                                        std::to_string(pixelHeight) + " px, made as " + known->name + " " +
                                        std::to_string(known->pixelHeight) + " px: give it another name");
        return known;
    }
    // push_back on a deque leaves existing elements in place, so pointers handed out earlier stay
    // valid. Serials count from 1; 0 stays the value of a default BitmapFont.
    fonts_.push_back(Entry{fontName, BitmapFont{typeface, pixelHeight, fonts_.size() + 1}});
    return &fonts_.back().font;
}

const BitmapFont* FontSet::find(const std::string& fontName) const
{
    for (const Entry& e : fonts_)
        if (e.name == fontName)
            return &e.font;
    return nullptr;
}

FontSet::Source FontSet::source()
{
    return [this](const std::string& fontName, const std::string& typeface, int pixelHeight) {
        return font(fontName, typeface, pixelHeight);
    };
}

}  // namespace scene
