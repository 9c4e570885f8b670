// Where the texture pictures and font settings are.
#pragma once

#include <string>

// The asset folder of the running program (see assetDirFor). No trailing slash.
std::string findAssetDir();

// The asset folder for an executable in exeDir, the first that holds the font
// settings (fonts.ini):
//   1. exeDir/assets (a folder copied beside the executable);
//   2. exeDir/../share/panel-corvel (an installed copy, whatever its prefix);
//   3. sourceAssetDir, only when exeDir lies inside buildDir (a program run
//      from its build folder; an installed copy never reads the source tree).
// With none of them, the installed place of 2, so that a missing picture is
// reported there. Empty buildDir or sourceAssetDir leave rule 3 out.
std::string assetDirFor(const std::string& exeDir, const std::string& buildDir, const std::string& sourceAssetDir);
