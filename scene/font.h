// A bitmap font as the scene's flat texts name it, and how a text is anchored.
// Free of OpenGL and Qt.
#pragma once

#include <cstdint>
#include <string>

namespace scene {

enum class TextAlignment { Left, Center, Right };
enum class TextLayout { Top, Center, Bottom };

// A bitmap font: a typeface name as the panel asks for it and a character height
// in pixels. The renderer rasterises it (through the font substitutes of the
// asset folder) into a glyph atlas when it first draws it.
struct BitmapFont {
    std::string name;      // e.g. "7 Segment", "Arial", "Tahoma", "Verdana"
    int pixelHeight = 13;  // character height without internal leading
    std::uint64_t serial = 0;
};

}  // namespace scene
