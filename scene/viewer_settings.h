// Buffer and drawing settings of one viewer.
#pragma once

#include "scene/model.h"

namespace scene {

// Buffers are not per viewer: every viewer draws with one shared context in
// one window format (Viewer::windowFormat: depth 24, stencil 8), so all share
// one depth format; only whether the stencil confines shadows and whether
// samples are asked for are settings.
struct ViewerSettings {
    Color background{0.941f, 0.941f, 0.941f, 1};  // the system's button face
    bool stencil = false;                         // stencil buffer (confines shadows)
    int samples = 0;                              // multisampling; 0 = none
    bool lighting = true;
    Color ambient{0.2f, 0.2f, 0.2f, 1};  // scene ambient light
    bool flatShading = false;
    bool faceCulling = true;
};

}  // namespace scene
