// Reading the texture pictures, which are JPEG files (libjpeg).
#pragma once

#include <string>

#include "scene/image.h"

namespace scene {

// Decodes a JPEG file: a grey JPEG (one component) into a grey picture, any
// other into RGB. Throws std::runtime_error naming the file when it is
// missing or not a readable JPEG.
Image loadJpeg(const std::string& path);

}  // namespace scene
