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

#include "common/costable.h"
#include "media/surface.h"

namespace wv {

// Raised by Find for an unknown name: "Image '%s' not found".
class EImageNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // Draw limited to the rows top .. bottom - 1 of dest (clipped to dest as well): the pixels it
  // writes are exactly those of Draw that lie in these rows.
  void DrawRows(TSurface& dest, int x, int y, int index, int top, int bottom) const;
  // The first row of the pattern from which every row down to its bottom is opaque across the
  // whole pattern width (PatternHeight() when its last row already has a transparent pixel).
  int OpaqueFromRow(int index) const;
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
  // Runs of visible pixels of every pattern row, so a plain Draw copies spans: the runs of row
  // `row` of pattern p are spans_[rowSpans_[k]] .. spans_[rowSpans_[k + 1] - 1] with
  // k = p * patternHeight_ + row. One flat array, so drawing walks memory in order.
  std::vector<Span> spans_;
  std::vector<uint32_t> rowSpans_;
  std::vector<int> opaqueFrom_;  // OpaqueFromRow of each pattern
};

class TDXImageList {
 public:
  // Loads every picture of the pack that the program carries.
  void LoadEmbedded();
  void Add(std::unique_ptr<TPictureCollectionItem> item);
  // Case-insensitive lookup (ASCII letters); raises EImageNotFound. Called many times a frame,
  // so it hashes and compares the name in place without building a lower-case copy.
  TPictureCollectionItem& Find(std::string_view name);
  int Count() const { return int(items_.size()); }
  TPictureCollectionItem& Item(int i) { return *items_[size_t(i)]; }
  // Converts every picture again (after the display was restored or initialised anew).
  void Restore();

 private:
  // Hash and equality that ignore the case of A-Z, usable with a std::string_view key.
  struct CaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct CaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
  // The first picture added under a name (in any case) is the one found.
  std::unordered_map<std::string, TPictureCollectionItem*, CaseHash, CaseEqual> index_;
};

}  // namespace wv
