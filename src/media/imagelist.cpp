#include "media/imagelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/pack.h"
#include "media/pixelcopy.h"

namespace wv {

namespace {

uint16_t ToRgb565(uint32_t rgb) {
  return Rgb565(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// Blends a row of source pixels onto dest channel by channel, (s * a + d * (255 - a)) / 255
// rounded, i.e. (x + 127) / 255 of the weighted sum x; keyed source pixels leave dest as it is.
// Worked in 16-bit steps so that the compiler turns the loop into vector code: with
// a + (255 - a) = 255 every sum stays below 2^14, and for such x, (x + 127) / 255 equals the
// high half of the product (x + 128) * 257, one vector instruction.
template <bool Keyed>
inline void BlendRow(uint16_t* d, const uint16_t* src, int n, int alpha, uint16_t key) {
  const uint16_t a = uint16_t(alpha), ia = uint16_t(255 - alpha);
  for (int i = 0; i < n; ++i) {
    const uint16_t s = src[i], o = d[i];
    uint16_t r = uint16_t(uint16_t((s >> 11) & 31) * a + uint16_t((o >> 11) & 31) * ia + 128);
    uint16_t g = uint16_t(uint16_t((s >> 5) & 63) * a + uint16_t((o >> 5) & 63) * ia + 128);
    uint16_t b = uint16_t(uint16_t(s & 31) * a + uint16_t(o & 31) * ia + 128);
    r = uint16_t((uint32_t(r) * 257u) >> 16);
    g = uint16_t((uint32_t(g) * 257u) >> 16);
    b = uint16_t((uint32_t(b) * 257u) >> 16);
    const uint16_t mixed = uint16_t((r << 11) | (g << 5) | b);
    d[i] = Keyed && s == key ? o : mixed;
  }
}

// Copies the pixels of src that are not the key.
inline void KeyedRow(uint16_t* d, const uint16_t* src, int n, uint16_t key) {
  for (int i = 0; i < n; ++i) {
    const uint16_t s = src[i];
    d[i] = s == key ? d[i] : s;
  }
}

// Copies n pixels, P <= n <= 2P, as two overlapping moves of P pixels: both loads come before
// the stores, so the overlap is harmless.
template <size_t P>
inline void CopyHeadTail(uint16_t* d, const uint16_t* s, size_t n) {
  unsigned char h[2 * P], t[2 * P];
  std::memcpy(h, s, 2 * P);
  std::memcpy(t, s + n - P, 2 * P);
  std::memcpy(d, h, 2 * P);
  std::memcpy(d + n - P, t, 2 * P);
}

// Copies n pixels. Short runs, the common case in sprites and glyph rows, are copied with
// fixed-size moves instead of a library call.
inline void CopySpan(uint16_t* d, const uint16_t* s, size_t n) {
  if (n >= 32) CopyPixels(d, s, n);
  else if (n >= 16) CopyHeadTail<16>(d, s, n);
  else if (n >= 8) CopyHeadTail<8>(d, s, n);
  else if (n >= 4) CopyHeadTail<4>(d, s, n);
  else if (n >= 2) CopyHeadTail<2>(d, s, n);
  else if (n == 1) d[0] = s[0];
}

// floor(p / q) for q > 0 and |p| < 2^62 + 2^48: the quotient is estimated in floating point (a
// 64-bit division is slow on many processors), then put right by exact integer steps; below
// 2^53 the estimate is off by at most one.
inline int64_t FloorDiv(int64_t p, int64_t q) {
  int64_t g = int64_t(double(p) / double(q));
  while (g * q > p) --g;
  while (g * q + q <= p) ++g;
  return g;
}

// std::llround (halves away from zero) for |x| < 2^62, without the library call.
inline int64_t RoundHalfAway(double x) {
  const int64_t t = int64_t(x);     // toward zero
  const double f = x - double(t);  // exact
  return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}

// The steps k of [0, n) for which lo <= a + k * step < hi, as [k0, k1) (empty when k0 >= k1).
// Exact integer arithmetic; |a| stays below 2^62 and |step| below 2^34, so nothing overflows.
inline void StepRange(int64_t a, int64_t step, int64_t lo, int64_t hi, int64_t n, int64_t& k0, int64_t& k1) {
  if (step == 0) {
    k0 = 0;
    k1 = (a >= lo && a < hi) ? n : 0;
  } else if (step > 0) {
    k0 = std::max<int64_t>(0, -FloorDiv(a - lo, step));  // ceil((lo - a) / step)
    k1 = std::min<int64_t>(n, -FloorDiv(a - hi, step));  // ceil((hi - a) / step)
  } else {
    k0 = std::max<int64_t>(0, FloorDiv(a - hi, -step) + 1);
    k1 = std::min<int64_t>(n, FloorDiv(a - lo, -step) + 1);
  }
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
  spans_.clear();
  rowSpans_.assign(1, 0);
  rowSpans_.reserve(size_t(count) * size_t(patternHeight_) + 1);
  opaqueFrom_.assign(size_t(count), patternHeight_);
  std::vector<bool> fullRow(static_cast<size_t>(patternHeight_), false);
  for (int p = 0; p < count; ++p) {
    const TRect r = PatternRect(p);
    for (int row = 0; row < patternHeight_; ++row) {
      const size_t first = spans_.size();
      const uint16_t* s = surface_.Row(r.Top + row) + r.Left;
      int x = 0;
      while (x < patternWidth_) {
        if (surface_.Transparent && s[x] == surface_.TransparentKey) {
          ++x;
          continue;
        }
        int start = x;
        while (x < patternWidth_ && !(surface_.Transparent && s[x] == surface_.TransparentKey)) ++x;
        spans_.push_back(Span{uint16_t(start), uint16_t(x - start)});
      }
      fullRow[size_t(row)] = spans_.size() == first + 1 && spans_[first].start == 0 &&
                             spans_[first].length == patternWidth_;
      rowSpans_.push_back(uint32_t(spans_.size()));
    }
    int from = patternHeight_;
    while (from > 0 && fullRow[size_t(from - 1)]) --from;
    opaqueFrom_[size_t(p)] = from;
  }
}

int TPictureCollectionItem::OpaqueFromRow(int index) const {
  if (index < 0 || index >= PatternCount()) return patternHeight_;
  return opaqueFrom_[size_t(index)];
}

TRect TPictureCollectionItem::PatternRect(int index) const {
  if (index < 0 || index >= PatternCount()) return TRect{};
  const int col = index % columns_, row = index / columns_;
  return TRect{col * patternWidth_, row * patternHeight_, (col + 1) * patternWidth_,
               (row + 1) * patternHeight_};
}

const TSurface& TPictureCollectionItem::GetPatternSurface(int) const { return surface_; }

void TPictureCollectionItem::Draw(TSurface& dest, int x, int y, int index) const {
  DrawRows(dest, x, y, index, 0, dest.Height());
}

void TPictureCollectionItem::DrawRows(TSurface& dest, int x, int y, int index, int top, int bottom) const {
  if (index < 0 || index >= PatternCount()) return;
  const TRect r = PatternRect(index);
  top = std::max(top, 0);
  bottom = std::min(bottom, dest.Height());
  // The visible part of the pattern, in pattern coordinates; in 64 bits, so no position overflows.
  const int rowTop = int(std::clamp<int64_t>(int64_t(top) - y, 0, patternHeight_));
  const int rowBottom = int(std::clamp<int64_t>(int64_t(bottom) - y, 0, patternHeight_));
  const int left = int(std::clamp<int64_t>(-int64_t(x), 0, patternWidth_));
  const int right = int(std::clamp<int64_t>(int64_t(dest.Width()) - x, 0, patternWidth_));
  if (rowTop >= rowBottom || left >= right) return;
  const bool whole = left == 0 && right == patternWidth_;
  const uint32_t* rows = rowSpans_.data() + size_t(index) * size_t(patternHeight_);
  for (int row = rowTop; row < rowBottom; ++row) {
    const uint16_t* s = surface_.Row(r.Top + row) + r.Left;
    uint16_t* d = dest.Row(y + row);  // pixel x + i of the row takes pattern column i
    const Span* span = spans_.data() + rows[row];
    const Span* end = spans_.data() + rows[row + 1];
    if (whole) {
      for (; span != end; ++span) CopySpan(d + (x + span->start), s + span->start, span->length);
    } else {
      for (; span != end; ++span) {
        const int a = std::max<int>(span->start, left);
        const int b = std::min<int>(span->start + span->length, right);
        if (a < b) CopySpan(d + (x + a), s + a, size_t(b - a));
      }
    }
  }
}

void TPictureCollectionItem::DrawScaled(TSurface& dest, const TRect& destRect, int index, int alpha) const {
  // Sizes and offsets in 64 bits: any rectangle, however large or far off, is safe.
  const int64_t dw = int64_t(destRect.Right) - destRect.Left, dh = int64_t(destRect.Bottom) - destRect.Top;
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
    const int sy = int(((int64_t(y) - destRect.Top) * stepY) >> 16);
    const uint16_t* s = surface_.Row(r.Top + std::min(sy, patternHeight_ - 1)) + r.Left;
    uint16_t* d = dest.Row(y);
    int64_t fx = (int64_t(x0) - destRect.Left) * stepX;
    // Fetch the source pixels of a stretch of the row, then key and blend them as a whole.
    for (int x = x0; x < x1;) {
      uint16_t fetched[256];
      const int m = std::min(x1 - x, 256);
      for (int i = 0; i < m; ++i, fx += stepX) fetched[i] = s[std::min(int(fx >> 16), patternWidth_ - 1)];
      if (alpha < 255) {
        keyed ? BlendRow<true>(d + x, fetched, m, alpha, key) : BlendRow<false>(d + x, fetched, m, alpha, key);
      } else if (keyed) {
        KeyedRow(d + x, fetched, m, key);
      } else {
        CopyPixels(d + x, fetched, size_t(m));
      }
      x += m;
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
  // Also leaves when a centre so far off that the corners overflowed made the box NaN.
  if (!(maxX - minX <= 1e6) || !(maxY - minY <= 1e6)) return;
  // Clamped while still floating point, so a centre far outside the picture cannot overflow int.
  const double w = dest.Width(), h = dest.Height();
  const int bx0 = int(std::clamp(std::floor(x + minX) - 1, 0.0, w));
  const int bx1 = int(std::clamp(std::ceil(x + maxX) + 1, 0.0, w));
  const int by0 = int(std::clamp(std::floor(y + minY) - 1, 0.0, h));
  const int by1 = int(std::clamp(std::ceil(y + maxY) + 1, 0.0, h));
  if (bx0 >= bx1 || by0 >= by1) return;

  const TRect r = PatternRect(index);
  const double scaleX = double(patternWidth_) / width, scaleY = double(patternHeight_) / height;
  // Inverse mapping from a screen pixel centre back into the pattern, stepped in 16.16.
  const int64_t du = std::llround(c * scaleX * 65536.0);   // per screen x
  const int64_t dv = std::llround(-s * scaleY * 65536.0);
  const int64_t limU = int64_t(patternWidth_) << 16, limV = int64_t(patternHeight_) << 16;
  // A row start this far out never reaches the pattern within the (at most 1e6 wide) box.
  constexpr int64_t kFar = int64_t(1) << 62;
  if (du <= -kFar || du >= kFar || dv <= -kFar || dv >= kFar) return;
  const bool keyed = surface_.Transparent;
  const uint16_t key = surface_.TransparentKey;
  const uint16_t* base = surface_.Row(r.Top) + r.Left;
  const size_t pitch = size_t(surface_.Pitch());
  const int64_t n = bx1 - bx0;
  for (int py = by0; py < by1; ++py) {
    const double ry = py + 0.5 - y, rx = bx0 + 0.5 - x;
    const double uf = (cxPix + c * rx + s * ry) * scaleX * 65536.0;
    const double vf = (cyPix - s * rx + c * ry) * scaleY * 65536.0;
    if (!(std::fabs(uf) < double(kFar)) || !(std::fabs(vf) < double(kFar))) continue;
    const int64_t u0 = RoundHalfAway(uf), v0 = RoundHalfAway(vf);
    // Only the pixels whose source point falls inside the pattern: worked out once per row
    // instead of tested at every pixel.
    int64_t ka, kb, la, lb;
    StepRange(u0, du, 0, limU, n, ka, kb);
    StepRange(v0, dv, 0, limV, n, la, lb);
    const int64_t k0 = std::max(ka, la), k1 = std::min(kb, lb);
    if (k0 >= k1) continue;
    int64_t u = u0 + k0 * du, v = v0 + k0 * dv;
    uint16_t* d = dest.Row(py) + bx0;
    if (alpha >= 255) {
      // Opaque: every fetched pixel goes straight to dest unless it is the key.
      if (dv == 0) {
        const uint16_t* srow = base + size_t(v >> 16) * pitch;
        for (int64_t k = k0; k < k1; ++k, u += du) {
          const uint16_t col = srow[size_t(u >> 16)];
          d[k] = keyed && col == key ? d[k] : col;
        }
      } else {
        for (int64_t k = k0; k < k1; ++k, u += du, v += dv) {
          const uint16_t col = base[size_t(v >> 16) * pitch + size_t(u >> 16)];
          d[k] = keyed && col == key ? d[k] : col;
        }
      }
      continue;
    }
    // Blended: fetch the source pixels of a stretch of the row, then key and blend them as a
    // whole.
    for (int64_t k = k0; k < k1;) {
      uint16_t fetched[256];
      const int m = int(std::min<int64_t>(k1 - k, 256));
      if (dv == 0) {
        const uint16_t* srow = base + size_t(v >> 16) * pitch;
        for (int i = 0; i < m; ++i, u += du) fetched[i] = srow[size_t(u >> 16)];
      } else {
        for (int i = 0; i < m; ++i, u += du, v += dv) fetched[i] = base[size_t(v >> 16) * pitch + size_t(u >> 16)];
      }
      keyed ? BlendRow<true>(d + k, fetched, m, alpha, key) : BlendRow<false>(d + k, fetched, m, alpha, key);
      k += m;
    }
  }
}

namespace {

inline unsigned char LowerAscii(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

size_t TDXImageList::CaseHash::operator()(std::string_view s) const {
  // FNV-1a over the lower-cased bytes.
  uint64_t h = 14695981039346656037ull;
  for (char ch : s) {
    h ^= LowerAscii(ch);
    h *= 1099511628211ull;
  }
  return size_t(h);
}

bool TDXImageList::CaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void TDXImageList::Add(std::unique_ptr<TPictureCollectionItem> item) {
  index_.emplace(item->Name(), item.get());
  items_.push_back(std::move(item));
}

void TDXImageList::LoadEmbedded() {
  for (const TPackPicture& p : EmbeddedPack().pictures)
    Add(std::make_unique<TPictureCollectionItem>(p.name, p.width, p.height, p.patternWidth,
                                                 p.patternHeight, p.transparent, p.keyR, p.keyG,
                                                 p.keyB, p.pixels));
}

TPictureCollectionItem& TDXImageList::Find(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) throw EImageNotFound("Image '" + std::string(name) + "' not found");
  return *it->second;
}

void TDXImageList::Restore() {
  for (auto& item : items_) item->Restore();
}

}  // namespace wv
