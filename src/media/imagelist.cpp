#include "media/imagelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/pack.h"

namespace wv {

const std::array<double, 256>& CosTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = std::cos(2.0 * M_PI * i / 256.0);
    // Exact values at the quarter turns, so turned pictures land on whole pixels.
    t[0] = 1.0;
    t[64] = 0.0;
    t[128] = -1.0;
    t[192] = 0.0;
    return t;
  }();
  return table;
}

namespace {

uint16_t ToRgb565(uint32_t rgb) {
  return Rgb565(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// Blends two 5-6-5 pixels channel by channel: (s * a + d * (255 - a)) / 255, rounded.
inline uint16_t Blend(uint16_t s, uint16_t d, int a) {
  const int ia = 255 - a;
  const int r = (((s >> 11) & 31) * a + ((d >> 11) & 31) * ia + 127) / 255;
  const int g = (((s >> 5) & 63) * a + ((d >> 5) & 63) * ia + 127) / 255;
  const int b = ((s & 31) * a + (d & 31) * ia + 127) / 255;
  return uint16_t((r << 11) | (g << 5) | b);
}

}  // namespace

TPictureCollectionItem::TPictureCollectionItem(std::string name, int width, int height,
                                               int patternWidth, int patternHeight, bool transparent,
                                               uint8_t keyR, uint8_t keyG, uint8_t keyB,
                                               std::vector<uint32_t> pixels)
    : name_(std::move(name)), source_(std::move(pixels)) {
  keyColor_ = uint32_t(keyR) | (uint32_t(keyG) << 8) | (uint32_t(keyB) << 16);
  surface_.SetSize(width, height);
  surface_.Transparent = transparent;
  patternWidth_ = patternWidth > 0 ? patternWidth : width;
  patternHeight_ = patternHeight > 0 ? patternHeight : height;
  columns_ = patternWidth_ > 0 ? width / patternWidth_ : 0;
  rows_ = patternHeight_ > 0 ? height / patternHeight_ : 0;
  source_.resize(size_t(surface_.Width()) * size_t(surface_.Height()), 0);
  Restore();
}

void TPictureCollectionItem::Restore() {
  // The key is converted like the pixels, so near-key colours that collapse onto it in 16 bits
  // are transparent too.
  surface_.TransparentKey = ToRgb565(((keyColor_ & 0xFF) << 16) | (keyColor_ & 0xFF00) | (keyColor_ >> 16));
  std::vector<uint16_t>& px = surface_.Pixels();
  for (size_t i = 0; i < px.size(); ++i) px[i] = ToRgb565(source_[i]);
  BuildSpans();
}

void TPictureCollectionItem::BuildSpans() {
  const int count = PatternCount();
  spans_.assign(size_t(count) * size_t(patternHeight_), {});
  for (int p = 0; p < count; ++p) {
    const TRect r = PatternRect(p);
    for (int row = 0; row < patternHeight_; ++row) {
      std::vector<Span>& out = spans_[size_t(p) * size_t(patternHeight_) + size_t(row)];
      const uint16_t* s = surface_.Row(r.Top + row) + r.Left;
      int x = 0;
      while (x < patternWidth_) {
        if (surface_.Transparent && s[x] == surface_.TransparentKey) {
          ++x;
          continue;
        }
        int start = x;
        while (x < patternWidth_ && !(surface_.Transparent && s[x] == surface_.TransparentKey)) ++x;
        out.push_back(Span{uint16_t(start), uint16_t(x - start)});
      }
    }
  }
}

TRect TPictureCollectionItem::PatternRect(int index) const {
  if (index < 0 || index >= PatternCount()) return TRect{};
  const int col = index % columns_, row = index / columns_;
  return TRect{col * patternWidth_, row * patternHeight_, (col + 1) * patternWidth_,
               (row + 1) * patternHeight_};
}

const TSurface& TPictureCollectionItem::GetPatternSurface(int) const { return surface_; }

void TPictureCollectionItem::Draw(TSurface& dest, int x, int y, int index) const {
  if (index < 0 || index >= PatternCount()) return;
  const TRect r = PatternRect(index);
  const int top = std::max(0, -y), bottom = std::min(patternHeight_, dest.Height() - y);
  const int left = std::max(0, -x), right = std::min(patternWidth_, dest.Width() - x);
  if (top >= bottom || left >= right) return;
  for (int row = top; row < bottom; ++row) {
    const uint16_t* s = surface_.Row(r.Top + row) + r.Left;
    uint16_t* d = dest.Row(y + row) + x;
    for (const Span& span : spans_[size_t(index) * size_t(patternHeight_) + size_t(row)]) {
      const int a = std::max<int>(span.start, left);
      const int b = std::min<int>(span.start + span.length, right);
      if (a < b) std::memcpy(d + a, s + a, size_t(b - a) * 2);
    }
  }
}

void TPictureCollectionItem::DrawScaled(TSurface& dest, const TRect& destRect, int index, int alpha) const {
  const int dw = destRect.Width(), dh = destRect.Height();
  if (dw <= 0 || dh <= 0 || alpha <= 0 || index < 0 || index >= PatternCount()) return;
  const TRect r = PatternRect(index);
  const int x0 = std::max(destRect.Left, 0), x1 = std::min(destRect.Right, dest.Width());
  const int y0 = std::max(destRect.Top, 0), y1 = std::min(destRect.Bottom, dest.Height());
  if (x0 >= x1 || y0 >= y1) return;
  // 16.16 fixed-point steps through the pattern.
  const int64_t stepX = (int64_t(patternWidth_) << 16) / dw;
  const int64_t stepY = (int64_t(patternHeight_) << 16) / dh;
  const bool keyed = surface_.Transparent;
  const uint16_t key = surface_.TransparentKey;
  for (int y = y0; y < y1; ++y) {
    const int sy = int(((int64_t(y - destRect.Top) * stepY) >> 16));
    const uint16_t* s = surface_.Row(r.Top + std::min(sy, patternHeight_ - 1)) + r.Left;
    uint16_t* d = dest.Row(y);
    int64_t fx = int64_t(x0 - destRect.Left) * stepX;
    for (int x = x0; x < x1; ++x, fx += stepX) {
      const uint16_t c = s[std::min(int(fx >> 16), patternWidth_ - 1)];
      if (keyed && c == key) continue;
      d[x] = alpha >= 255 ? c : Blend(c, d[x], alpha);
    }
  }
}

void TPictureCollectionItem::DrawAlpha(TSurface& dest, const TRect& destRect, int index, int alpha) const {
  DrawScaled(dest, destRect, index, alpha);
}

void TPictureCollectionItem::DrawRotate(TSurface& dest, int x, int y, int width, int height, int index,
                                        double centerX, double centerY, int angle) const {
  DrawRotateAlpha(dest, x, y, width, height, index, centerX, centerY, angle, 255);
}

void TPictureCollectionItem::DrawRotateAlpha(TSurface& dest, int x, int y, int width, int height,
                                             int index, double centerX, double centerY, int angle,
                                             int alpha) const {
  if (width <= 0 || height <= 0 || alpha <= 0 || index < 0 || index >= PatternCount()) return;
  if (!std::isfinite(centerX) || !std::isfinite(centerY)) return;
  const double c = Cos256(angle), s = Sin256(angle);
  const double cxPix = centerX * width, cyPix = centerY * height;
  // Bounding box of the turned image: the corners relative to the centre point, turned
  // clockwise on the screen: (u, v) -> (u c - v s, u s + v c).
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int k = 0; k < 4; ++k) {
    const double u = ((k & 1) ? width : 0) - cxPix, v = ((k & 2) ? height : 0) - cyPix;
    const double px = u * c - v * s, py = u * s + v * c;
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  if (maxX - minX > 1e6 || maxY - minY > 1e6) return;
  const int bx0 = std::max(0, int(std::floor(x + minX)) - 1);
  const int bx1 = std::min(dest.Width(), int(std::ceil(x + maxX)) + 1);
  const int by0 = std::max(0, int(std::floor(y + minY)) - 1);
  const int by1 = std::min(dest.Height(), int(std::ceil(y + maxY)) + 1);
  if (bx0 >= bx1 || by0 >= by1) return;

  const TRect r = PatternRect(index);
  const double scaleX = double(patternWidth_) / width, scaleY = double(patternHeight_) / height;
  // Inverse mapping from a screen pixel centre back into the pattern, stepped in 16.16.
  const int64_t du = std::llround(c * scaleX * 65536.0);   // per screen x
  const int64_t dv = std::llround(-s * scaleY * 65536.0);
  const int64_t limU = int64_t(patternWidth_) << 16, limV = int64_t(patternHeight_) << 16;
  const bool keyed = surface_.Transparent;
  const uint16_t key = surface_.TransparentKey;
  for (int py = by0; py < by1; ++py) {
    const double ry = py + 0.5 - y, rx = bx0 + 0.5 - x;
    int64_t u = std::llround((cxPix + c * rx + s * ry) * scaleX * 65536.0);
    int64_t v = std::llround((cyPix - s * rx + c * ry) * scaleY * 65536.0);
    uint16_t* d = dest.Row(py);
    for (int px = bx0; px < bx1; ++px, u += du, v += dv) {
      if (u < 0 || v < 0 || u >= limU || v >= limV) continue;
      const uint16_t col = surface_.Row(r.Top + int(v >> 16))[r.Left + int(u >> 16)];
      if (keyed && col == key) continue;
      d[px] = alpha >= 255 ? col : Blend(col, d[px], alpha);
    }
  }
}

std::string TDXImageList::Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return out;
}

void TDXImageList::Add(std::unique_ptr<TPictureCollectionItem> item) {
  index_.emplace(Lower(item->Name()), item.get());
  items_.push_back(std::move(item));
}

void TDXImageList::LoadEmbedded() {
  for (const TPackPicture& p : EmbeddedPack().pictures)
    Add(std::make_unique<TPictureCollectionItem>(p.name, p.width, p.height, p.patternWidth,
                                                 p.patternHeight, p.transparent, p.keyR, p.keyG,
                                                 p.keyB, p.pixels));
}

TPictureCollectionItem& TDXImageList::Find(std::string_view name) {
  auto it = index_.find(Lower(name));
  if (it == index_.end()) throw EImageNotFound("Image '" + std::string(name) + "' not found");
  return *it->second;
}

void TDXImageList::Restore() {
  for (auto& item : items_) item->Restore();
}

}  // namespace wv
