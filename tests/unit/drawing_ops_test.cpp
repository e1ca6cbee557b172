// The drawing operations on the 16-bit back surface: plain, clipped, keyed, scaled with alpha
// and turned, checked pixel by pixel where the result is fixed.
#include <gtest/gtest.h>

#include <memory>

#include "media/imagelist.h"
#include "media/turbopixels.h"

namespace wv {
namespace {

constexpr uint16_t kBg = 0x1234;

// A small picture of two 3 x 2 patterns whose pixels
// are all different, with one key-coloured hole in pattern 0.
std::unique_ptr<TPictureCollectionItem> Fixture(bool transparent = true) {
  std::vector<uint32_t> px(6 * 2);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(0x102030 + 0x080808 * i);
  px[1] = 0x000000;  // the key: black
  px[9] = 0x030103;  // near black: collapses onto the key in 16 bits
  return std::make_unique<TPictureCollectionItem>("Fix", 6, 2, 3, 2, transparent, 0, 0, 0, px);
}

TSurface Dest(int w = 8, int h = 6) {
  TSurface s(w, h);
  s.Fill(kBg);
  return s;
}

uint16_t Src(const TPictureCollectionItem& p, int x, int y) { return p.GetPatternSurface(0).Pixel(x, y); }

TEST(DrawingOps, PlainDrawCopiesThePatternAndSkipsKeyedPixels) {
  auto pic = Fixture();
  TSurface d = Dest();
  pic->Draw(d, 2, 1, 0);
  EXPECT_EQ(d.Pixel(2, 1), Src(*pic, 0, 0));
  EXPECT_EQ(d.Pixel(3, 1), kBg) << "key pixel left out";
  EXPECT_EQ(d.Pixel(4, 2), Src(*pic, 2, 1));
  pic->Draw(d, 0, 4, 1);
  EXPECT_EQ(d.Pixel(0, 5), kBg) << "near-key colour is transparent too";
  EXPECT_EQ(d.Pixel(1, 5), Src(*pic, 4, 1));
}

TEST(DrawingOps, OpaquePictureDrawsItsKeyColour) {
  auto pic = Fixture(false);
  TSurface d = Dest();
  pic->Draw(d, 0, 0, 0);
  EXPECT_EQ(d.Pixel(1, 0), 0);
}

TEST(DrawingOps, ClippingAtEveryEdgeAndInvalidPatterns) {
  auto pic = Fixture();
  struct Case { int x, y, index; int drawn; };
  // drawn = number of background pixels replaced
  const Case cases[] = {
      {-2, 0, 0, 2},   // only the right column shows
      {0, -1, 0, 3},   // only the bottom row
      {6, 4, 0, 3},    // bottom-right corner: 2 columns x 2 rows minus the key hole
      {7, 5, 0, 1},
      {8, 0, 0, 0},
      {0, 6, 0, 0},
      {-3, 0, 0, 0},
      {0, 0, 2, 0},    // pattern outside the grid
      {0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    TSurface d = Dest();
    pic->Draw(d, c.x, c.y, c.index);
    int changed = 0;
    for (uint16_t v : d.Pixels()) changed += v != kBg;
    EXPECT_EQ(changed, c.drawn) << c.x << "," << c.y << " pattern " << c.index;
  }
}

TEST(DrawingOps, AlphaZeroLeavesTheSurfaceAndAlpha255EqualsAScaledDraw) {
  auto pic = Fixture();
  TSurface d = Dest(), e = Dest();
  pic->DrawAlpha(d, TRect{1, 1, 4, 3}, 0, 0);
  EXPECT_EQ(d.Pixels(), Dest().Pixels());
  pic->DrawAlpha(d, TRect{1, 1, 4, 3}, 0, 255);
  pic->Draw(e, 1, 1, 0);
  EXPECT_EQ(d.Pixels(), e.Pixels());
  // Doubling the size repeats every source pixel twice in both directions.
  TSurface big = Dest();
  pic->DrawAlpha(big, TRect{0, 0, 6, 4}, 1, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint16_t s = Src(*pic, 3 + x / 2, y / 2);
      EXPECT_EQ(big.Pixel(x, y), s == pic->TransparentKey() ? kBg : s) << x << "," << y;
    }
  TSurface none = Dest();
  pic->DrawAlpha(none, TRect{2, 2, 2, 5}, 0, 255);  // zero-sized target
  EXPECT_EQ(none.Pixels(), Dest().Pixels());
}

TEST(DrawingOps, HalfAlphaBlendsEachChannel) {
  std::vector<uint32_t> white(1, 0xFFFFFF);
  TPictureCollectionItem pic("W", 1, 1, 0, 0, true, 0, 0, 0, white);
  TSurface d(1, 1);
  d.Fill(0);
  pic.DrawAlpha(d, TRect{0, 0, 1, 1}, 0, 128);
  EXPECT_EQ(d.Pixel(0, 0), uint16_t((16 << 11) | (32 << 5) | 16));
}

TEST(DrawingOps, RotationByQuarterTurns) {
  // A 4 x 2 picture turned around its centre.
  std::vector<uint32_t> px(8);
  for (size_t i = 0; i < 8; ++i) px[i] = uint32_t(0x204060 + 0x101010 * i);
  TPictureCollectionItem pic("R", 4, 2, 0, 0, true, 0, 0, 0, px);
  auto S = [&](int x, int y) { return pic.GetPatternSurface(0).Pixel(x, y); };
  struct Case { int angle; };
  for (int angle : {0, 256, -256, 512}) {
    TSurface d = Dest(), e = Dest();
    pic.DrawRotate(d, 4, 3, 4, 2, 0, 0.5, 0.5, angle);
    pic.Draw(e, 2, 2, 0);
    EXPECT_EQ(d.Pixels(), e.Pixels()) << "angle " << angle;
  }
  {  // a half turn: upside down and mirrored
    TSurface d = Dest();
    pic.DrawRotate(d, 4, 3, 4, 2, 0, 0.5, 0.5, 128);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(2 + x, 2 + y), S(3 - x, 1 - y)) << x << "," << y;
  }
  {  // a quarter turn clockwise: the top row becomes the right column
    TSurface d = Dest();
    pic.DrawRotate(d, 4, 3, 4, 2, 0, 0.5, 0.5, 64);
    for (int v = 0; v < 2; ++v)
      for (int u = 0; u < 4; ++u) EXPECT_EQ(d.Pixel(4 - v, 1 + u), S(u, v)) << u << "," << v;
  }
}

TEST(DrawingOps, RotateAlphaBoundsAndClipping) {
  auto pic = Fixture();
  TSurface d = Dest();
  pic->DrawRotateAlpha(d, 4, 3, 3, 2, 0, 0.5, 0.5, 10, 0);
  EXPECT_EQ(d.Pixels(), Dest().Pixels()) << "alpha 0 draws nothing";
  pic->DrawRotate(d, -100, -100, 3, 2, 0, 0.5, 0.5, 37);
  pic->DrawRotate(d, 1000, 3, 3, 2, 0, 0.5, 0.5, 200);
  pic->DrawRotate(d, 4, 3, 0, 2, 0, 0.5, 0.5, 0);
  pic->DrawRotate(d, 4, 3, 3, 2, 5, 0.5, 0.5, 0);
  EXPECT_EQ(d.Pixels(), Dest().Pixels());
  pic->DrawRotate(d, 0, 0, 3, 2, 0, 0.5, 0.5, 45);  // partly off the top-left corner
  int changed = 0;
  for (uint16_t v : d.Pixels()) changed += v != kBg;
  EXPECT_GT(changed, 0);
}

TEST(DrawingOps, DrawRectCopiesASourceRectangleWithItsKey) {
  auto pic = Fixture();
  TSurface d = Dest();
  DrawRect(d, -1, 0, TRect{0, 0, 3, 2}, pic->GetPatternSurface(0), true);
  EXPECT_EQ(d.Pixel(0, 0), kBg) << "(1,0) is the key";
  EXPECT_EQ(d.Pixel(1, 0), Src(*pic, 2, 0));
  DrawRect(d, 5, 5, TRect{0, 0, 3, 2}, pic->GetPatternSurface(0), false);
  EXPECT_EQ(d.Pixel(6, 5), 0) << "without transparency the key is copied";
}

TEST(DirectPixels, PackingForBothLayouts) {
  struct Case { uint8_t r, g, b; int shift; uint16_t want; };
  const Case cases[] = {
      {255, 255, 255, 0, 0xFFFF}, {255, 255, 255, 1, 0x7FFF}, {255, 0, 0, 0, 0xF800},
      {255, 0, 0, 1, 0x7C00},     {255, 100, 100, 0, 0xFB2C}, {0, 255, 0, 1, 0x03E0},
      {0, 255, 0, 0, 0x07E0},     {7, 3, 7, 0, 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(PackPixel(c.r, c.g, c.b, c.shift), c.want);
  TSurface s(4, 3);
  ASSERT_TRUE(LockSurface(s, 0x03E0));
  PutPixel(0, 0, 0, 255, 0);
  UnlockSurface();
  EXPECT_EQ(s.Pixel(0, 0), 0x03E0);
}

TEST(DirectPixels, ClipsAndNeverWritesWithoutALock) {
  TSurface s(4, 3);
  ASSERT_TRUE(LockSurface(s));
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}}) PutPixel(x, y, 255, 255, 255);
  for (uint16_t v : s.Pixels()) EXPECT_EQ(v, 0);
  PutPixel(3, 2, 255, 255, 255);
  EXPECT_EQ(s.Pixel(3, 2), 0xFFFF);
  UnlockSurface();
  PutPixel(0, 0, 255, 255, 255);
  EXPECT_EQ(s.Pixel(0, 0), 0) << "unlocked";
  TSurface empty;
  EXPECT_FALSE(LockSurface(empty));
  PutPixel(0, 0, 255, 255, 255);  // after a failed lock: skipped, no crash
  UnlockSurface();
}

}  // namespace
}  // namespace wv
