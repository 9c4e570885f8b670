// Buffer and drawing settings of one viewer.
#pragma once

#include "scene/model.h"

namespace scene {

struct ViewerSettings {
    Color background{0.941f, 0.941f, 0.941f, 1};  // the system's button face
    bool stencil = false;                          // stencil buffer (confines shadows)
    int samples = 0;                               // multisampling; 0 = none
    int depthBits = 24;
    bool lighting = true;
    Color ambient{0.2f, 0.2f, 0.2f, 1};            // scene ambient light
    bool flatShading = false;
    bool faceCulling = true;
};

}  // namespace scene
