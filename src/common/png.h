// A small PNG writer (uncompressed deflate blocks): enough for screenshots and previews.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wv {

// Writes 8-bit RGB pixels (3 bytes per pixel, row by row). Returns false on an I/O error.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// Writes 8-bit RGBA pixels with straight (not premultiplied) alpha.
bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace wv
