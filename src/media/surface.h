// A 16-bit RGB565 pixel surface: the back surface of the display and the converted pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wv {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// Truncating conversion of 8-bit channels to the display's 5-6-5 layout.
constexpr uint16_t Rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Expands a 5-6-5 value back to 8-bit channels (for screenshots and blending).
constexpr uint8_t Red8(uint16_t c) { return uint8_t(((c >> 11) & 31) * 255 / 31); }
constexpr uint8_t Green8(uint16_t c) { return uint8_t(((c >> 5) & 63) * 255 / 63); }
constexpr uint8_t Blue8(uint16_t c) { return uint8_t((c & 31) * 255 / 31); }

class TSurface {
 public:
  TSurface() = default;
  TSurface(int width, int height) { SetSize(width, height); }

  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels per row (the row pitch in pixels).
  int Pitch() const { return width_; }
  uint16_t* Row(int y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const uint16_t* Row(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  uint16_t Pixel(int x, int y) const { return Row(y)[x]; }
  void SetPixel(int x, int y, uint16_t c) { Row(y)[x] = c; }
  std::vector<uint16_t>& Pixels() { return pixels_; }
  const std::vector<uint16_t>& Pixels() const { return pixels_; }
  void Fill(uint16_t colour);

  // Colour key of a picture surface, in the surface's own 16-bit format.
  bool Transparent = false;
  uint16_t TransparentKey = 0;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint16_t> pixels_;
};

// Copies the rectangle src of source to dest with its top-left corner at (x, y), clipped to
// dest; with transparent set, source pixels equal to the source's key are left out.
void DrawRect(TSurface& dest, int x, int y, const TRect& src, const TSurface& source, bool transparent);

}  // namespace wv
