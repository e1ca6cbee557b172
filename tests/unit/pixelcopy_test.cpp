#include "media/pixelcopy.h"

#include <gtest/gtest.h>

#include <vector>

namespace wv {
namespace {

// Every 16-bit pixel against the channels widened one by one (top bits repeated below).
TEST(PixelCopy, ExpandsEveryPixel) {
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
  std::vector<uint32_t> out(all.size());
  ExpandRgb565(all.data(), out.data(), all.size());
  for (uint32_t p = 0; p < 65536; ++p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    const uint32_t want = (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
    ASSERT_EQ(out[p], want) << p;
  }
  // White stays white, black black.
  EXPECT_EQ(out[0xFFFF], 0xFFFFFFFFu);
  EXPECT_EQ(out[0], 0xFF000000u);
  // SDL's own conversion, which the page no longer needs, scales by 255/31 and cuts off: at most
  // one step below in each channel.
  std::vector<uint32_t> sdl(all.size());
  ASSERT_TRUE(ExpandRgb565BySdl(all.data(), sdl.data(), 256, 256));
  for (size_t p = 0; p < all.size(); ++p)
    for (int shift : {0, 8, 16, 24}) {
      const int mine = int(out[p] >> shift & 255), theirs = int(sdl[p] >> shift & 255);
      ASSERT_TRUE(mine - theirs == 0 || mine - theirs == 1) << p << " " << shift << ": " << mine << " " << theirs;
    }
}

// Spans of every length up to three moves and more, at every alignment of both ends: the
// pixels arrive, nothing beside them changes.
TEST(PixelCopy, CopiesSpansAtAnyAlignment) {
  std::vector<uint16_t> src(128), dst(128);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(0x1234 + 7 * i);
  for (size_t from = 0; from < 4; ++from)
    for (size_t to = 0; to < 4; ++to)
      for (size_t n = 0; n <= 70; ++n) {
        for (auto copy : {CopyPixelsByWords, CopyPixels}) {
          std::fill(dst.begin(), dst.end(), uint16_t(0xBEEF));
          copy(dst.data() + to, src.data() + from, n);
          for (size_t i = 0; i < dst.size(); ++i) {
            const bool inside = i >= to && i < to + n;
            ASSERT_EQ(dst[i], inside ? src[from + i - to] : uint16_t(0xBEEF)) << from << " " << to << " " << n << " " << i;
          }
        }
      }
}

}  // namespace
}  // namespace wv
