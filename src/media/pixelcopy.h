// Moving 16-bit pixels where the C library's own moves are slow, and widening them to 32 bits.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wv {

// Copies n 16-bit pixels between two places that do not overlap, in moves of four pixels.
inline void CopyPixelsByWords(uint16_t* d, const uint16_t* s, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t a, b, c, e;
    std::memcpy(&a, s + i, 8);
    std::memcpy(&b, s + i + 4, 8);
    std::memcpy(&c, s + i + 8, 8);
    std::memcpy(&e, s + i + 12, 8);
    std::memcpy(d + i, &a, 8);
    std::memcpy(d + i + 4, &b, 8);
    std::memcpy(d + i + 8, &c, 8);
    std::memcpy(d + i + 12, &e, 8);
  }
  for (; i + 4 <= n; i += 4) {
    uint64_t a;
    std::memcpy(&a, s + i, 8);
    std::memcpy(d + i, &a, 8);
  }
  for (; i < n; ++i) d[i] = s[i];
}

// Copies n 16-bit pixels between two places that do not overlap. In a browser the C library's
// memcpy moves byte by byte unless both places are 4-aligned alike (a pixel at an odd column is
// not) and calls out to JavaScript from 512 bytes on; WebAssembly loads and stores 8 bytes at
// any alignment, so the pixels go in such moves there. Elsewhere the library's memcpy is the
// fastest.
inline void CopyPixels(uint16_t* d, const uint16_t* s, size_t n) {
#ifdef __EMSCRIPTEN__
  CopyPixelsByWords(d, s, n);
#else
  std::memcpy(d, s, n * 2);
#endif
}

namespace detail {
// The 32-bit pixel (bytes R, G, B, 255 in memory) of a 16-bit 5-6-5 pixel is the OR of a part
// that depends on its low byte and one that depends on its high byte: each 5- or 6-bit channel
// is widened to 8 bits by repeating its top bits below it (31 becomes 255), and green, split
// over both bytes, takes its repeated top bits from the high byte alone.
struct TExpandTables {
  std::array<uint32_t, 256> low{}, high{};
  constexpr TExpandTables() {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t b = v & 31, gLow = v >> 5;        // blue, green's low three bits
      const uint32_t r = v >> 3, gHigh = v & 7;        // red, green's high three bits
      low[v] = ((b << 3 | b >> 2) << 16) | (gLow << 2 << 8);
      high[v] = (r << 3 | r >> 2) | ((gHigh << 5 | gHigh >> 1) << 8) | 0xFF000000u;
    }
  }
};
inline constexpr TExpandTables kExpand{};
}  // namespace detail

// Widens n 16-bit 5-6-5 pixels to 32-bit pixels with the bytes R, G, B, A (A opaque) in memory.
inline void ExpandRgb565(const uint16_t* s, uint32_t* d, size_t n) {
  const auto& t = detail::kExpand;
  for (size_t i = 0; i < n; ++i) d[i] = t.low[s[i] & 0xFF] | t.high[s[i] >> 8];
}

// The same by SDL's own pixel conversion (what SDL does for a texture format the renderer lacks),
// for comparison; false when SDL refuses.
bool ExpandRgb565BySdl(const uint16_t* s, uint32_t* d, int w, int h);

}  // namespace wv
