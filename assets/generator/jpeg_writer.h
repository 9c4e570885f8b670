// Saves a drawn picture as a JPEG file (for the texture generators).
#pragma once

#include <QImage>
#include <string>

// Writes img (any format) at the given quality: grey (one component) when
// every pixel is grey, RGB otherwise. Throws
// std::runtime_error naming the file on failure.
void saveJpeg(const QImage& img, const std::string& path, int quality = 92);
