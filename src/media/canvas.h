// The text canvas on the back surface: font name, size and colour and the brush style persist
// for the display's whole life. Texts are 8-bit Western (Windows-1252) strings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "media/surface.h"

namespace wv {

struct TColor {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TColor&) const = default;
};

class TCanvas {
 public:
  explicit TCanvas(TSurface& surface) : surface_(&surface) {}

  // A new canvas's defaults, which are not "arial".
  static constexpr const char* kDefaultFontName = "MS Sans Serif";
  std::string FontName = kDefaultFontName;
  int FontSize = 8;            // points at 96 dpi
  TColor FontColor{0, 0, 0};
  bool BrushClear = false;     // false: text gets a background box in BrushColor
  TColor BrushColor{255, 255, 255};

  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);
  // Gives the canvas's device back before the surface is drawn on or flipped.
  void Release() { inUse_ = false; }
  bool InUse() const { return inUse_; }

  // Windows-1252 to UTF-8.
  static std::string ToUtf8(std::string_view cp1252);

 private:
  TSurface* surface_;
  bool inUse_ = false;
};

}  // namespace wv
