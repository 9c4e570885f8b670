/*
 * Stores named materials with their decoded textures and finds the one a scene means by a name.
 * add decodes a picture and its mipmap levels up front; after releasePicture has dropped them,
 * picture and mipmapLevels make them again on request. Libraries enter themselves in one
 * process-wide list, the fallback for scenes without a library of their own.
 */
#include "scene/material.h"

#include <algorithm>
#include <stdexcept>

#include "scene/jpeg.h"
#include "scene/model.h"

namespace scene {

namespace {

// Starts at 1, so 0 remains the mark of an entry that no library has added.
std::uint64_t nextSerial()
{
    static std::uint64_t serial = 0;
    return ++serial;
}

}  // namespace

namespace {
// Libraries in order of creation (single GUI thread, like everything here).
std::vector<const MaterialLibrary*>& liveLibraries()
{
    static std::vector<const MaterialLibrary*> libs;
    return libs;
}
}  // namespace

MaterialLibrary::MaterialLibrary(std::string assetDir) : assetDir_(std::move(assetDir))
{
    liveLibraries().push_back(this);
}

// The new library counts as the newest. The old one stays listed until it is destroyed, but has no
// entries left to find.
MaterialLibrary::MaterialLibrary(MaterialLibrary&& other) noexcept
    : assetDir_(std::move(other.assetDir_)), entries_(std::move(other.entries_))
{
    liveLibraries().push_back(this);
}

MaterialLibrary::~MaterialLibrary()
{
    auto& libs = liveLibraries();
    libs.erase(std::remove(libs.begin(), libs.end(), this), libs.end());
}

const LibraryMaterial* findLibraryMaterial(const Scene& scene, const std::string& name)
{
    if (name.empty())
        return nullptr;
    // The scene's own library has the last word: if it lacks the name, the result is null and the
    // others are not searched.
    if (const MaterialLibrary* own = scene.materialLibrary())
        return own->find(name);
    const auto& libs = liveLibraries();
    for (auto it = libs.rbegin(); it != libs.rend(); ++it)
        if (const LibraryMaterial* m = (*it)->find(name))
            return m;
    return nullptr;
}

// Decoding comes before the entry is stored, so a picture that cannot be read leaves the library
// unchanged. Entries are held by pointer, so returned references survive later additions.
const LibraryMaterial& MaterialLibrary::add(LibraryMaterial m)
{
    if (const LibraryMaterial* existing = find(m.name))
        return *existing;
    if (!m.textureFile.empty() && !m.image) {
        m.picturePath = assetDir_.empty() ? m.textureFile : assetDir_ + "/" + m.textureFile;
        m.image = std::make_shared<Image>(loadJpeg(m.picturePath));
    }
    if (m.image && !m.levels && isMipmapped(m.minFilter))
        m.levels = std::make_shared<const std::vector<Image>>(mipmapChain(*m.image));
    m.serial = nextSerial();
    entries_.push_back(std::make_unique<LibraryMaterial>(std::move(m)));
    return *entries_.back();
}

// A picture decoded again is not stored in image: each call after releasePicture reads the file
// anew, and the caller's pointer owns the result.
std::shared_ptr<const Image> LibraryMaterial::picture() const
{
    if (image || picturePath.empty())
        return image;
    try {
        return std::make_shared<Image>(loadJpeg(picturePath));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<const std::vector<Image>> LibraryMaterial::mipmapLevels(const Image& decoded) const
{
    if (!isMipmapped(minFilter))
        return nullptr;
    if (levels)
        return levels;
    return std::make_shared<const std::vector<Image>>(mipmapChain(decoded));
}

// Only this entry's references go; pixels that a caller still holds live on.
void LibraryMaterial::releasePicture() const
{
    if (!picturePath.empty()) {
        image.reset();
        levels.reset();
    }
}

const LibraryMaterial* MaterialLibrary::find(const std::string& name) const
{
    for (const auto& e : entries_)
        if (e->name == name)
            return e.get();
    return nullptr;
}

}  // namespace scene
