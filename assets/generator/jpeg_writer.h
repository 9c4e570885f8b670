// Saves a drawn picture as a JPEG file (for the texture generators).
#pragma once

#include <QImage>
#include <string>

// Writes img (any format; converted to RGB) at the given quality. Throws
// std::runtime_error naming the file on failure.
void saveJpeg(const QImage& img, const std::string& path, int quality = 92);
