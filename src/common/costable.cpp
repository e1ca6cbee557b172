#include "common/costable.h"

#include <cmath>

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

}  // namespace wv
