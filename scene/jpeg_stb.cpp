// The Windows build's JPEG decoder: stb_image, header-only (Debian's
// libstb-dev), as Debian has no libjpeg for mingw. The Linux build decodes
// with libjpeg-turbo (jpeg.cpp). Their inverse DCT and chroma upsampling
// differ a little: over the pictures of assets/, 0.2 % of the values differ,
// by 1 in the grey pictures and by up to 3 in the colour one (eadi.jpg).
#include "scene/jpeg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace scene {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

struct PixelsFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

int readCallback(void* user, char* data, int size)
{
    return int(std::fread(data, 1, std::size_t(size), static_cast<std::FILE*>(user)));
}

void skipCallback(void* user, int n) { std::fseek(static_cast<std::FILE*>(user), n, SEEK_CUR); }

int eofCallback(void* user) { return std::feof(static_cast<std::FILE*>(user)); }

}  // namespace

Image loadJpeg(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open texture picture " + path);

    const stbi_io_callbacks io{readCallback, skipCallback, eofCallback};
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_callbacks(&io, file.get(), &width, &height, &components))
        throw std::runtime_error("cannot decode texture picture " + path + ": " + stbi_failure_reason());
    std::rewind(file.get());
    // A grey picture stays one channel, as with libjpeg: a third of the
    // memory, and a texture of a quarter of the size.
    const int channels = components == 1 ? 1 : 3;
    std::unique_ptr<stbi_uc, PixelsFree> pixels(
        stbi_load_from_callbacks(&io, file.get(), &width, &height, &components, channels));
    if (!pixels)
        throw std::runtime_error("cannot decode texture picture " + path + ": " + stbi_failure_reason());
    if (width <= 0 || height <= 0)
        throw std::runtime_error("empty texture picture " + path);
    Image img;
    img.width = width;
    img.height = height;
    img.channels = channels;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    img.pixels.resize(bytes);
    std::memcpy(img.pixels.data(), pixels.get(), bytes);
    return img;
}

}  // namespace scene
