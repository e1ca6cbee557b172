// The fast drawing paths against their plain definitions, on the real pictures: span copies
// against a keyed rectangle copy clipped at every edge, drawing limited to rows, the background
// drawn without the rows that the grass hides, turned drawing against the pixel-by-pixel inverse
// mapping, and the row blend against the channel formula for every channel value and alpha.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/scenery.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {
namespace {

TDXImageList& Pictures() {
  static TDXImageList* pictures = [] {
    auto* p = new TDXImageList;
    p->LoadEmbedded();
    return p;
  }();
  return *pictures;
}

// A surface of varied pixels, so that a pixel left out or written wrongly shows.
TSurface Noise(int w, int h, uint32_t seed) {
  TSurface s(w, h);
  uint32_t x = seed * 2654435761u + 1;
  for (uint16_t& c : s.Pixels()) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = uint16_t(x);
  }
  return s;
}

// Positions along one axis of a surface of size `size` for a picture of size `p`: off each
// edge by one pixel, half across each edge, flush with each edge, inside.
std::vector<int> EdgePositions(int p, int size) {
  return {-p, -p + 1, -p / 2, 0, 3, size - p, size - p / 2, size - 1, size};
}

TEST(DrawingFastPaths, DrawEqualsAKeyedRectangleCopyAtEveryEdge) {
  TDXImageList& pics = Pictures();
  constexpr int kW = 190, kH = 130;
  for (int i = 0; i < pics.Count(); ++i) {
    const TPictureCollectionItem& pic = pics.Item(i);
    for (int index = 0; index < pic.PatternCount(); ++index) {
      for (int x : EdgePositions(pic.PatternWidth(), kW)) {
        for (int y : EdgePositions(pic.PatternHeight(), kH)) {
          TSurface fast = Noise(kW, kH, uint32_t(i * 7919 + index));
          TSurface plain = fast;
          pic.Draw(fast, x, y, index);
          DrawRect(plain, x, y, pic.PatternRect(index), pic.GetPatternSurface(index), true);
          ASSERT_EQ(fast.Pixels(), plain.Pixels())
              << pic.Name() << " pattern " << index << " at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST(DrawingFastPaths, DrawRowsIsDrawLimitedToTheRows) {
  TDXImageList& pics = Pictures();
  struct Band {
    int top, bottom;
  };
  const Band bands[] = {{0, 130}, {5, 40}, {-10, 3}, {60, 1000}, {40, 40}, {50, 20}, {INT_MIN, INT_MAX}};
  for (const char* name : {"grass", "Hills", "back", "font", "Broomboards", "FlyerLinksCarry"}) {
    const TPictureCollectionItem& pic = pics.Find(name);
    for (int y : {-100, -7, 0, 35, 120}) {
      for (const Band& b : bands) {
        const TSurface before = Noise(190, 130, uint32_t(y + 1000));
        TSurface rows = before, full = before;
        pic.DrawRows(rows, -13, y, 0, b.top, b.bottom);
        pic.Draw(full, -13, y, 0);
        for (int r = 0; r < full.Height(); ++r)
          if (r < b.top || r >= b.bottom)
            for (int c = 0; c < full.Width(); ++c) full.SetPixel(c, r, before.Pixel(c, r));
        ASSERT_EQ(rows.Pixels(), full.Pixels()) << name << " at y " << y << ", rows " << b.top << ".." << b.bottom;
      }
    }
  }
}

TEST(DrawingFastPaths, OpaqueFromRow) {
  // Three rows of three pixels; black is the key.
  struct Case {
    std::vector<uint32_t> pixels;
    bool transparent;
    int expected;
  };
  const uint32_t k = 0x000000, o = 0x808080;
  const Case cases[] = {
      {{k, o, o, o, o, o, o, o, o}, true, 1},
      {{o, o, o, o, o, o, o, o, o}, true, 0},
      {{o, o, o, o, o, o, o, o, k}, true, 3},
      {{o, o, o, k, o, o, o, o, o}, true, 2},
      {{k, k, k, k, k, k, k, k, k}, false, 0},
  };
  for (const Case& c : cases) {
    TPictureCollectionItem pic("Fix", 3, 3, 0, 0, c.transparent, 0, 0, 0, c.pixels);
    EXPECT_EQ(pic.OpaqueFromRow(0), c.expected);
    EXPECT_EQ(pic.OpaqueFromRow(1), 3) << "no such pattern";
  }
  // The grass has opaque rows across its whole width, so the background leaves rows out.
  EXPECT_LT(Pictures().Find("grass").OpaqueFromRow(0), Pictures().Find("grass").PatternHeight());
}

TEST(DrawingFastPaths, BackgroundEqualsItsLayoutDrawnPieceByPiece) {
  TDXImageList& pics = Pictures();
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  struct Camera {
    int32_t X, Y;
  };
  const Camera cameras[] = {
      {2000, 0},     {2000, 100},  {2000, 244},   {2000, 245},     {1234, -5},       {17, -240},
      {3999, -300},  {0, -1000},   {0, 200},      {2000, 359},     {2000, 360},      {4000, 1990},
      {-50, 30},     {159, 1},     {INT32_MIN, INT32_MIN},         {INT32_MAX, -1},  {5, INT32_MAX},
  };
  for (const Camera& c : cameras) {
    TSurface& screen = display.Surface();
    screen = Noise(screen.Width(), screen.Height(), uint32_t(c.X) ^ uint32_t(c.Y));
    TSurface plain = screen;
    DrawBackground(display, pics, c.X, c.Y);
    for (const TSceneryDraw& d : BackgroundLayout(c.X, c.Y)) pics.Find(d.picture).Draw(plain, d.x, d.y, d.pattern);
    ASSERT_EQ(screen.Pixels(), plain.Pixels()) << "camera (" << c.X << ", " << c.Y << ")";
  }
}

// The turned drawing by its definition: every pixel of the turned image's bounding box maps its
// centre back into the pattern, one pixel after the other.
void TurnedReference(const TPictureCollectionItem& pic, TSurface& dest, int x, int y, int width, int height,
                     int index, double centerX, double centerY, int angle, int alpha) {
  if (width <= 0 || height <= 0 || alpha <= 0 || index < 0 || index >= pic.PatternCount()) return;
  const double c = Cos256(angle), s = Sin256(angle);
  const double cxPix = centerX * width, cyPix = centerY * height;
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int k = 0; k < 4; ++k) {
    const double u = ((k & 1) ? width : 0) - cxPix, v = ((k & 2) ? height : 0) - cyPix;
    minX = std::min(minX, u * c - v * s), maxX = std::max(maxX, u * c - v * s);
    minY = std::min(minY, u * s + v * c), maxY = std::max(maxY, u * s + v * c);
  }
  const int bx0 = std::max(0, int(std::floor(x + minX)) - 1);
  const int bx1 = std::min(dest.Width(), int(std::ceil(x + maxX)) + 1);
  const int by0 = std::max(0, int(std::floor(y + minY)) - 1);
  const int by1 = std::min(dest.Height(), int(std::ceil(y + maxY)) + 1);
  const TRect r = pic.PatternRect(index);
  const TSurface& src = pic.GetPatternSurface(index);
  const double scaleX = double(pic.PatternWidth()) / width, scaleY = double(pic.PatternHeight()) / height;
  const int64_t du = std::llround(c * scaleX * 65536.0), dv = std::llround(-s * scaleY * 65536.0);
  for (int py = by0; py < by1; ++py) {
    const double ry = py + 0.5 - y, rx = bx0 + 0.5 - x;
    int64_t u = std::llround((cxPix + c * rx + s * ry) * scaleX * 65536.0);
    int64_t v = std::llround((cyPix - s * rx + c * ry) * scaleY * 65536.0);
    for (int px = bx0; px < bx1; ++px, u += du, v += dv) {
      if (u < 0 || v < 0 || u >= (int64_t(pic.PatternWidth()) << 16) || v >= (int64_t(pic.PatternHeight()) << 16))
        continue;
      const uint16_t col = src.Pixel(r.Left + int(u >> 16), r.Top + int(v >> 16));
      if (pic.Transparent() && col == pic.TransparentKey()) continue;
      const uint16_t d = dest.Pixel(px, py);
      auto mix = [&](int shift, int mask) {
        return ((((col >> shift) & mask) * alpha + ((d >> shift) & mask) * (255 - alpha) + 127) / 255) << shift;
      };
      dest.SetPixel(px, py, alpha >= 255 ? col : uint16_t(mix(11, 31) | mix(5, 63) | mix(0, 31)));
    }
  }
}

TEST(DrawingFastPaths, TurnedDrawingMatchesThePixelByPixelMapping) {
  TDXImageList& pics = Pictures();
  struct Shape {
    const char* name;
    int index, width, height;
    double cx, cy;
  };
  const Shape shapes[] = {
      {"FlyerRechtsNormal", 3, 60, 40, 0.5, 0.5}, {"FlyerLinksCarry", 5, 60, 40, 0.5, 0.5},
      {"Balls", 1, 31, 22, 0.0, 0.0},            {"Goal", 0, 40, 200, 1.0, 0.3},
      {"Pointer", 6, 13, 45, 0.25, 0.75},        {"back", 0, 150, 90, 0.5, 0.5},
  };
  const int angles[] = {0, 1, 20, 32, 64, 100, 128, 150, 192, 236, 255, -20, 300};
  const int alphas[] = {255, 254, 128, 60, 1};
  const int places[][2] = {{80, 60}, {5, 3}, {150, 110}, {-25, 70}, {100, -30}};
  for (const Shape& sh : shapes) {
    const TPictureCollectionItem& pic = pics.Find(sh.name);
    for (int angle : angles)
      for (int alpha : alphas)
        for (const auto& at : places) {
          TSurface fast = Noise(160, 120, uint32_t(angle * 31 + alpha));
          TSurface plain = fast;
          pic.DrawRotateAlpha(fast, at[0], at[1], sh.width, sh.height, sh.index, sh.cx, sh.cy, angle, alpha);
          TurnedReference(pic, plain, at[0], at[1], sh.width, sh.height, sh.index, sh.cx, sh.cy, angle, alpha);
          ASSERT_EQ(fast.Pixels(), plain.Pixels())
              << sh.name << " angle " << angle << " alpha " << alpha << " at (" << at[0] << ", " << at[1] << ")";
        }
  }
}

TEST(DrawingFastPaths, BlendEqualsTheChannelFormulaForEveryValueAndAlpha) {
  // Picture pixel (x, y) carries the value x in all three channels (5-bit ones take x mod 32),
  // the surface pixel (x, y) the value y: every pair of channel values meets once.
  constexpr int kN = 64;
  std::vector<uint32_t> px(kN * kN);
  TSurface under(kN, kN);
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) {
      px[size_t(y * kN + x)] = (uint32_t((x & 31) << 3) << 16) | (uint32_t(x << 2) << 8) | uint32_t((x & 31) << 3);
      under.SetPixel(x, y, uint16_t(((y & 31) << 11) | (y << 5) | (y & 31)));
    }
  const TPictureCollectionItem pic("Ramp", kN, kN, 0, 0, false, 0, 0, 0, px);
  for (int alpha = 1; alpha <= 254; ++alpha) {
    TSurface expected = under;
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) {
        auto mix = [&](int s, int d) { return (s * alpha + d * (255 - alpha) + 127) / 255; };
        expected.SetPixel(x, y, uint16_t((mix(x & 31, y & 31) << 11) | (mix(x, y) << 5) | mix(x & 31, y & 31)));
      }
    TSurface scaled = under, turned = under;
    pic.DrawAlpha(scaled, TRect{0, 0, kN, kN}, 0, alpha);
    pic.DrawRotateAlpha(turned, kN / 2, kN / 2, kN, kN, 0, 0.5, 0.5, 0, alpha);
    ASSERT_EQ(scaled.Pixels(), expected.Pixels()) << "DrawAlpha, alpha " << alpha;
    ASSERT_EQ(turned.Pixels(), expected.Pixels()) << "DrawRotateAlpha, alpha " << alpha;
  }
}

TEST(DrawingFastPaths, FarOffPositionsDrawNothing) {
  // Positions, rectangles and turning centres at the ends of their ranges: worked out without
  // overflow (the sanitizer build checks), and nothing of them lands on the surface.
  const TPictureCollectionItem& pic = Pictures().Find("FlyerRechtsNormal");
  const TSurface before = Noise(64, 48, 5);
  TSurface s = before;
  pic.Draw(s, INT_MIN, INT_MIN, 0);
  pic.Draw(s, INT_MAX, INT_MAX, 0);
  pic.Draw(s, INT_MIN, 0, 1);
  pic.DrawRows(s, 0, INT_MIN, 0, INT_MIN, INT_MAX);
  DrawRect(s, INT_MAX, INT_MIN, TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, pic.GetPatternSurface(0), true);
  pic.DrawAlpha(s, TRect{INT_MIN, INT_MIN, INT_MIN + 40, INT_MIN + 40}, 0, 100);
  pic.DrawAlpha(s, TRect{INT_MAX - 40, 0, INT_MAX, 40}, 0, 255);
  for (double c : {1e300, -1e300, 1e17, -1e17})
    for (int angle : {0, 20, 64}) {
      pic.DrawRotateAlpha(s, 32, 24, 60, 40, 1, c, 0.5, angle, 60);
      pic.DrawRotateAlpha(s, 32, 24, 60, 40, 1, 0.5, c, angle, 255);
    }
  pic.DrawRotate(s, INT_MAX, INT_MIN, INT_MAX, 1, 1, 0.5, 0.5, 20);
  EXPECT_EQ(s.Pixels(), before.Pixels());
}

}  // namespace
}  // namespace wv
