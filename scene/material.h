// Surface colours, and the one material library of the panel: named entries
// with colours and a texture picture. Free of OpenGL and Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/image.h"
#include "scene/types.h"

namespace scene {

class Scene;

enum class TextureMode { Decal, Modulate };
enum class TextureFilter {
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear
};
// Whether the filter reads the smaller levels of a mipmap chain.
inline bool isMipmapped(TextureFilter f) { return f != TextureFilter::Nearest && f != TextureFilter::Linear; }

// Colours of a surface. An object either uses its own colours or, when
// libraryMaterial is set, the named entry of the material library (colours,
// texture and texture mode all come from there).
struct Material {
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    Color diffuse{0.8f, 0.8f, 0.8f, 1};
    Color specular{0, 0, 0, 1};
    Color emission{0, 0, 0, 1};
    float shininess = 0;
    std::string libraryMaterial;
};

struct LibraryMaterial {
    std::string name;
    Material colors;          // libraryMaterial field unused here
    std::string textureFile;  // file name inside the asset folder; empty: no texture
    TextureMode textureMode = TextureMode::Decal;
    TextureFilter minFilter = TextureFilter::LinearMipmapLinear;
    TextureFilter magFilter = TextureFilter::Linear;
    // Decoded when added; freed by releasePicture once a texture holds it.
    mutable std::shared_ptr<const Image> image;
    // With a mipmapped minFilter, the smaller levels of image (mipmapChain),
    // made when it is decoded so that start-up makes them before the driver
    // is needed; freed with it.
    mutable std::shared_ptr<const std::vector<Image>> levels;
    std::uint64_t serial = 0;  // unique id, for caches of uploaded textures
    std::string picturePath;   // the file image was decoded from; empty: given decoded

    // The decoded picture: image, or, after releasePicture, the file decoded
    // again (for a renderer that uploads it later, or after its context was
    // lost). Null when there is none or the file cannot be read any more.
    std::shared_ptr<const Image> picture() const;
    // The smaller levels of a picture for a mipmapped minFilter: levels, or,
    // once freed, mipmapChain of `decoded` (picture()'s result). Null without
    // a mipmapped filter.
    std::shared_ptr<const std::vector<Image>> mipmapLevels(const Image& decoded) const;
    // Frees the decoded pixels of a picture read from a file (picture()
    // decodes them again); a picture given decoded is kept.
    void releasePicture() const;
};

// The one named material library of the panel. Every library that exists is
// known to the renderer, which resolves an object's libraryMaterial name in the
// scene's own library when it has one (Scene::setMaterialLibrary), else in the
// most recently created library that holds the name.
class MaterialLibrary {
public:
    explicit MaterialLibrary(std::string assetDir = {});
    ~MaterialLibrary();
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;
    MaterialLibrary(MaterialLibrary&& other) noexcept;
    const std::string& assetDir() const { return assetDir_; }
    // Adds an entry and decodes its texture file (relative to the asset folder).
    // Throws std::runtime_error naming the file when the picture cannot be read.
    // Adding a name twice replaces nothing and returns the existing entry.
    const LibraryMaterial& add(LibraryMaterial m);
    const LibraryMaterial* find(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::string assetDir_;
    std::vector<std::unique_ptr<LibraryMaterial>> entries_;
};

// The library entry an object of the scene means by that name: from the
// scene's own library if set, else from the newest existing library holding
// it. nullptr when none has it.
const LibraryMaterial* findLibraryMaterial(const Scene& scene, const std::string& name);

}  // namespace scene
