// The picture list: every picture of the game, looked up by name without regard to case, cut
// into a grid of patterns, drawn onto the back surface with the game's drawing operations.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media/surface.h"

namespace wv {

// Raised by Find for an unknown name: "Image '%s' not found".
class EImageNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 256 cosine values, cos(2*pi*i/256); the sine of angle a is the entry at (a + 192) mod 256.
const std::array<double, 256>& CosTable();
inline double Cos256(int32_t a) { return CosTable()[uint32_t(a) & 255u]; }
inline double Sin256(int32_t a) { return CosTable()[(uint32_t(a) + 192u) & 255u]; }

class TPictureCollectionItem {
 public:
  // pixels: 0x00RRGGBB, row by row.
  TPictureCollectionItem(std::string name, int width, int height, int patternWidth, int patternHeight,
                         bool transparent, uint8_t keyR, uint8_t keyG, uint8_t keyB,
                         std::vector<uint32_t> pixels);

  const std::string& Name() const { return name_; }
  int Width() const { return surface_.Width(); }
  int Height() const { return surface_.Height(); }
  int PatternWidth() const { return patternWidth_; }
  int PatternHeight() const { return patternHeight_; }
  int PatternCount() const { return columns_ * rows_; }
  bool Transparent() const { return surface_.Transparent; }
  uint16_t TransparentKey() const { return surface_.TransparentKey; }
  // The key as stored: 0x00BBGGRR.
  uint32_t TransparentColor() const { return keyColor_; }
  // Source rectangle of a pattern; an empty rectangle for an index outside the grid.
  TRect PatternRect(int index) const;
  // The surface that holds the pattern (the whole converted picture).
  const TSurface& GetPatternSurface(int index) const;

  // Converts the stored pixels to the display's 16-bit format again (after a display restore).
  void Restore();

  void Draw(TSurface& dest, int x, int y, int index) const;
  void DrawAlpha(TSurface& dest, const TRect& destRect, int index, int alpha) const;
  void DrawRotate(TSurface& dest, int x, int y, int width, int height, int index, double centerX,
                  double centerY, int angle) const;
  void DrawRotateAlpha(TSurface& dest, int x, int y, int width, int height, int index,
                       double centerX, double centerY, int angle, int alpha) const;

 private:
  struct Span {
    uint16_t start, length;
  };
  void BuildSpans();
  void DrawScaled(TSurface& dest, const TRect& destRect, int index, int alpha) const;

  std::string name_;
  std::vector<uint32_t> source_;
  uint32_t keyColor_ = 0;
  int patternWidth_ = 0, patternHeight_ = 0, columns_ = 0, rows_ = 0;
  TSurface surface_;
  // Runs of visible pixels per row of the whole picture, so a plain Draw copies spans.
  std::vector<std::vector<Span>> spans_;
};

class TDXImageList {
 public:
  // Loads every picture of the pack that the program carries.
  void LoadEmbedded();
  void Add(std::unique_ptr<TPictureCollectionItem> item);
  // Case-insensitive lookup; raises EImageNotFound.
  TPictureCollectionItem& Find(std::string_view name);
  int Count() const { return int(items_.size()); }
  TPictureCollectionItem& Item(int i) { return *items_[size_t(i)]; }
  // Converts every picture again (after the display was restored or initialised anew).
  void Restore();

 private:
  static std::string Lower(std::string_view s);
  std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
  std::unordered_map<std::string, TPictureCollectionItem*> index_;
};

}  // namespace wv
