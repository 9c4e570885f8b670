/*
 * Decodes a JPEG file into an Image through libjpeg and turns the library's fatal errors into
 * exceptions. The error manager and the setjmp point must be in place before the first decoder
 * call, because an error in any later call comes back there through onError. From there the
 * decoder is destroyed and std::runtime_error thrown.
 */
#include "scene/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>

namespace scene {

namespace {

// base must stay the first member: libjpeg hands back only a pointer to it, which onError casts to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while cinfo still holds the error's details.
void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

}  // namespace

Image loadJpeg(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open texture picture " + path);

    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    Image img;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("cannot decode texture picture " + path + ": " + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    // A grey picture stays one channel: a third of the memory, and a texture
    // of a quarter of the size (RGB textures take 4 bytes a texel).
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    // Must come after jpeg_read_header, which sets a default, and before jpeg_start_decompress,
    // which fixes the output size and components read below.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img.width = int(cinfo.output_width);
    img.height = int(cinfo.output_height);
    img.channels = int(cinfo.output_components);
    const std::size_t rowBytes = std::size_t(img.width) * std::size_t(img.channels);
    img.pixels.resize(rowBytes * std::size_t(img.height));
    // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends the
    // loop. Rows are packed without padding: at 100 RGB pixels a row, row 2 starts at byte 600.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.pixels.data() + std::size_t(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (img.width <= 0 || img.height <= 0)
        throw std::runtime_error("empty texture picture " + path);
    return img;
}

}  // namespace scene
