// The angle table is written out; it must be the cosine the rules have always used: each entry
// the nearest double to cos(2*pi*i/256), the quarter turns exact.
#include <gtest/gtest.h>

#include <cmath>

#include "common/costable.h"

namespace wv {
namespace {

TEST(CosTable, IsTheCosineOfEach256thTurn) {
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const double want = std::cos(2.0 * pi * i / 256.0);
    if (i % 64 == 0) {
      EXPECT_EQ(Cos256(i), i == 0 ? 1.0 : i == 128 ? -1.0 : 0.0);
      EXPECT_NEAR(Cos256(i), want, 1e-15);
    } else {
      // Within the last bit of any C library's cosine.
      EXPECT_LE(std::fabs(Cos256(i) - want), std::fabs(std::nextafter(want, 2.0) - want));
    }
  }
  // Angles wrap at a full turn.
  EXPECT_EQ(Cos256(-1), Cos256(255));
  EXPECT_EQ(Cos256(256 + 5), Cos256(5));
}

}  // namespace
}  // namespace wv
