// The application icon: the orb in front of a golden broom and its spark trail on the dusk sky
// of the game, in a rounded tile. Drawn at each size on its own, so that the small ones stay
// sharp: below 32 pixels the sparks and the inner rim are left out, and the orb grows.
#include <algorithm>
#include <cmath>

#include "pic_art.h"

namespace gen {

std::vector<uint8_t> MakeIcon(int size) {
  using namespace art;
  const float k = float(size) / 64.f;  // the drawing is laid out on a 64-pixel grid
  auto at = [k](float x, float y) { return Vec{x * k, y * k}; };
  const bool tiny = size < 32;
  Canvas c(size, size, size <= 32 ? 8 : 4);

  // The tile: the dusk sky from night blue to the warm glow at the horizon, with a dark rim.
  const float inset = tiny ? 0.5f : 2.f;
  const Shape tile = Box(inset * k, inset * k, (64 - inset) * k, (64 - inset) * k, 12 * k);
  c.Fill(tile, Solid(pal::kInk));
  c.Fill(Grow(tile, -std::max(1.f, 1.5f * k)),
         Vertical(3 * k, 61 * k, Ramp{{0.f, pal::kNightTop}, {0.55f, pal::kNightMid}, {0.85f, pal::kDusk}, {1.f, pal::kGlow}}));
  if (!tiny) {
    Rng rng(11);
    for (int i = 0; i < 14; ++i) {  // a few stars high up
      const Vec s = at(rng.Uniform(8, 56), rng.Uniform(7, 30));
      c.Fill(Circle(s, rng.Uniform(0.35f, 0.8f) * k), Solid(pal::kGoldLight), rng.Uniform(0.5f, 0.9f));
    }
    Rng trail(5);
    for (int i = 0; i < 16; ++i) {  // golden sparks behind the bristles
      const float t = trail.Uniform(0, 1);
      const Vec s = at(6 + 14 * t + trail.Uniform(-3, 3), 58 - 12 * t + trail.Uniform(-3, 3));
      const float r = (0.6f + 1.1f * t) * k;
      c.Fill(Circle(s, r + 0.5f * k), Solid(pal::kInk), 0.8f);
      c.Fill(Circle(s, r), Solid(Mix(pal::kGoldDeep, pal::kGoldLight, t)));
    }
  }
  // The broom across the tile, then the orb it carries.
  DrawBroom(c, at(tiny ? 6 : 10, tiny ? 58 : 54), at(58, 12), (tiny ? 1.25f : 0.95f) * k, pal::kGold, 0.f);
  DrawOrb(c, tiny ? at(38, 30) : at(39, 31), (tiny ? 17.f : 14.5f) * k);

  // Straight (not premultiplied) RGBA, row by row, clipped to the tile.
  const std::vector<Canvas::Px> px = c.Resolve();
  std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4);
  for (size_t i = 0; i < px.size(); ++i) {
    const Canvas::Px& p = px[i];
    const float cx = (float(i % size_t(size)) + 0.5f), cy = (float(i / size_t(size)) + 0.5f);
    const float inside = std::clamp(0.5f - tile.d(cx, cy), 0.f, 1.f);
    const float a = std::min(p.a, inside);
    const float un = p.a > 0 ? 1.f / p.a : 0.f;
    auto ch = [](float v) { return uint8_t(std::clamp(int(std::lround(v)), 0, 255)); };
    rgba[i * 4 + 0] = ch(p.r * un);
    rgba[i * 4 + 1] = ch(p.g * un);
    rgba[i * 4 + 2] = ch(p.b * un);
    rgba[i * 4 + 3] = ch(a * 255.f);
  }
  return rgba;
}

}  // namespace gen
