// Where the texture pictures and font settings are.
#pragma once

#include <string>

namespace scene {

// The folder "assets" beside the executable when it exists, else the source
// tree's asset folder the build was configured with. No trailing slash.
std::string findAssetDir();

}  // namespace scene
