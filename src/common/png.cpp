/*
 * Writes 8-bit RGB or RGBA images as PNG files without compressing them. WritePixels puts a zero
 * filter byte before each row and wraps the rows in a zlib stream of stored deflate blocks ending
 * in an Adler-32 sum. It then frames the signature and the IHDR, IDAT and IEND chunks with Chunk,
 * whose CRC-32 comes from Crc, and writes the whole buffer in one go.
 */
#include "common/png.h"

#include <array>
#include <cstdio>

namespace wv {
namespace {

// CRC-32 with the reflected polynomial; the table is built once, on the first call. The caller
// inverts the result itself, as Chunk does.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Put32(out, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  // The checksum covers the four type letters and the body, not the length.
  Put32(out, Crc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

}  // namespace

namespace {

// channels 3: colour type 2 (RGB); channels 4: colour type 6 (RGBA).
bool WritePixels(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels, size_t channels) {
  // Fails before any file is opened when a size is not positive or the vector holds fewer than
  // width*height*channels bytes; extra bytes are ignored.
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * channels) return false;
  const size_t stride = size_t(width) * channels;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (stride + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const uint8_t* row = pixels.data() + size_t(y) * stride;
    raw.insert(raw.end(), row, row + stride);
  }
  // zlib stream of stored blocks
  std::vector<uint8_t> z{0x78, 0x01};
  size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes. For example, 640x480 RGB gives 480*1921 = 922080
    // raw bytes: 14 full blocks and a last one of 4590.
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n & 0xFF));
    z.push_back(uint8_t(n >> 8));
    // Each block's length is followed by its ones' complement, as deflate requires.
    z.push_back(uint8_t(~n & 0xFF));
    z.push_back(uint8_t((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, stored big-endian at the end of the zlib stream; taking
  // the remainder at each step keeps both sums below 65521.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, uint32_t(width));
  Put32(ihdr, uint32_t(height));
  // Bit depth 8, colour type 6 or 2, then compression, filter and interlace method all zero.
  ihdr.insert(ihdr.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The fclose result counts too, because buffered data may only fail to reach the file when it is
  // closed.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  return WritePixels(path, width, height, rgb, 3);
}

bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  return WritePixels(path, width, height, rgba, 4);
}

}  // namespace wv
