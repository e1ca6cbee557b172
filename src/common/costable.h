// The angle table of turned drawing and the spark trail: angles in 256ths of a full turn.
#pragma once
#include <array>
#include <cstdint>

namespace wv {

// 256 cosine values, cos(2*pi*i/256); the sine of angle a is the entry at (a + 192) mod 256.
const std::array<double, 256>& CosTable();
inline double Cos256(int32_t a) { return CosTable()[uint32_t(a) & 255u]; }
inline double Sin256(int32_t a) { return CosTable()[(uint32_t(a) + 192u) & 255u]; }

}  // namespace wv
