// The shared look: golden lettering, the leather orb, the broom and the dusk sky.
#include <algorithm>
#include <cmath>

#include "pic_art.h"

namespace gen::art {

// Shared drawing helpers for the picture makers: a gold colour ramp, outlined lettering, the
// leather orb, a broom built from parameters, and a starry dusk sky. Each helper paints straight
// onto a Canvas with Fill, DrawMask or Apply, back to front, with the ink or outline first and the
// colour over it. DrawLettering works in the canvas's supersampled mask pixels and converts back
// to canvas units by dividing by Ss. DrawBroom places every part in a frame running along the axis
// from tail to head. DrawNightSky's only state is its seeded Rng, so the same seed always gives
// the same sky.
Ramp GoldRamp() {
  return Ramp{{0.f, pal::kGoldLight}, {0.35f, pal::kGold}, {0.7f, pal::kGoldDeep}, {1.f, Rgb(196, 108, 30)}};
}

Vec DrawLettering(Canvas& c, const std::string& text, float cx, float y, const Lettering& l) {
  const int ss = c.Ss();
  const float fs = float(ss);
  // The text mask is rendered at px times Ss; with Ss 3 and px 30 it is rendered at size 90, and
  // widths below are compared in these mask pixels.
  Mask m = Crop(TextMask(l.font, l.px * ss, text));
  float w = float(m.w) * l.stretchX;
  // maxWidth is given in canvas units, so with Ss 3 a limit of 176 caps the mask at 528 pixels;
  // stretchX is applied before the cap.
  if (l.maxWidth > 0 && w > l.maxWidth * fs) w = l.maxWidth * fs;
  // The mask is resampled only when its width changed, keeping its height; max(1, ...) prevents a
  // zero width.
  if (int(w) != m.w) m = Resample(m, std::max(1, int(w)), m.h);
  const Mask o = Dilate(m, l.outlineWidth * fs);
  // Dilate makes the outline mask larger; half of its extra width, in canvas units, is the offset
  // that centres the outline on the text.
  const float pad = float((o.w - m.w) / 2) / fs;
  // The left edge is placed so the text is centred on cx, while y is the top edge.
  const float left = cx - float(m.w) / (2 * fs);
  const float h = float(m.h) / fs;
  if (l.shadowAlpha > 0) c.DrawMask(o, left - pad + l.shadowDx, y - pad + l.shadowDy, Solid(l.shadow), l.shadowAlpha);
  c.DrawMask(o, left - pad, y - pad, Solid(l.outline));
  c.DrawMask(m, left, y, Vertical(y, y + h, l.fill));
  if (l.bevel > 0) {
    // A light rim where the stroke has nothing above it: the letters look embossed.
    Mask bev = m;
    // The rim depth scales with size: px 30 at Ss 3 gives lround(3.21) = 3 mask rows.
    const int k = std::max(1, int(std::lround(fs * float(l.px) / 28.f)));
    for (int yy = 0; yy < m.h; ++yy)
      for (int xx = 0; xx < m.w; ++xx)
        bev.a[size_t(yy) * size_t(m.w) + size_t(xx)] = m.At(xx, yy) * (1.f - m.At(xx, yy - k));
    c.DrawMask(bev, left, y, Solid(Rgb(255, 255, 235)), l.bevel);
  }
  // Returns the drawn text size in canvas units, not in mask pixels.
  return {float(m.w) / fs, h};
}

void DrawOrb(Canvas& c, Vec o, float r) {
  c.Fill(Circle(o, r + 0.7f), Solid(pal::kLeatherDark));
  c.Fill(Circle(o, r), RadialPaint({o.x - 0.4f * r, o.y - 0.45f * r}, 1.7f * r,
                                   Ramp{{0.f, Rgb(244, 132, 92)}, {0.35f, pal::kLeather}, {1.f, Rgb(84, 22, 16)}}));
  // Two seams curving over the ball.
  const Shape ball = Circle(o, r - 0.3f);
  // Seams are rings clipped to a ball 0.3 smaller than the orb, so they stop short of the rim; the
  // ring thickness is at least 0.5, so small orbs keep visible seams.
  c.Fill(Intersect(EllipseRing({o.x + 0.15f * r, o.y}, 0.42f * r, r * 1.02f, std::max(0.5f, 0.13f * r)), ball),
         Solid(Rgb(96, 26, 18)), 0.85f);
  c.Fill(Intersect(EllipseRing({o.x, o.y + 0.1f * r}, r * 1.02f, 0.36f * r, std::max(0.5f, 0.11f * r)), ball),
         Solid(Rgb(110, 30, 20)), 0.6f);
  c.Fill(Ellipse({o.x - 0.38f * r, o.y - 0.42f * r}, 0.32f * r, 0.2f * r, -0.6f), Solid(Rgb(255, 226, 200)), 0.75f);
}

void DrawBroom(Canvas& c, Vec tail, Vec head, float s, Col accent, float flutter, const BroomLook& look) {
  // at(along, across) maps to the canvas: along runs from the tail (0) to the head (len), and
  // across runs along the normal n.
  const float len = std::hypot(head.x - tail.x, head.y - tail.y);
  const Vec u{(head.x - tail.x) / len, (head.y - tail.y) / len};
  const Vec n{-u.y, u.x};
  auto at = [&](float along, float across) {
    return Vec{tail.x + u.x * along + n.x * across, tail.y + u.y * along + n.y * across};
  };
  // Bristles cover along 0 to bl, and the handle starts 2 * s before bl so the binding hides the
  // joint. With tail (30, 42) and head (180, 26), len is about 150.9, and a bristle of 0.36 gives
  // bl of about 54.3.
  const float bl = len * look.bristle;  // bristle length
  const float w0 = 1.6f * s, w1 = look.fan * s;
  // Handle: polished wood with a light grain line, a knob at the tip.
  c.Fill(Capsule(at(bl - 2 * s, 0), head, 1.55f * s), Solid(pal::kInk));
  c.Fill(Capsule(at(bl - 2 * s, 0), head, 1.05f * s),
         Linear(at(0, -1.2f * s), at(0, 1.2f * s), Ramp{{0.f, look.woodLight}, {1.f, look.woodDark}}));
  c.Fill(Capsule(at(bl, -0.4f * s), at(len - 1.5f * s, -0.4f * s), 0.3f * s), Solid(Lighten(look.woodLight, 0.35f)), 0.7f);
  for (int i = 0; i < look.bands; ++i) {
    // With bands = 3 the bands sit at 30%, 52% and 74% of the handle length beyond the bristles.
    const float a = bl + (len - bl) * (0.3f + 0.22f * float(i));
    c.Fill(Capsule(at(a, -1.2f * s), at(a, 1.2f * s), 0.45f * s), Solid(accent));
  }
  if (look.bolt) {
    const float a = bl + (len - bl) * 0.42f;
    std::vector<Vec> bolt{at(a - 7 * s, -2.2f * s), at(a + 1 * s, -2.2f * s), at(a - 1 * s, -0.2f * s),
                          at(a + 7 * s, -0.2f * s), at(a - 3 * s, 2.4f * s), at(a - 1 * s, 0.6f * s),
                          at(a - 8 * s, 0.6f * s)};
    c.Fill(Grow(Polygon(bolt), 0.45f * s), Solid(pal::kInk));
    c.Fill(Polygon(bolt), Linear(at(a, -2.2f * s), at(a, 2.4f * s), Ramp{{0.f, Lighten(accent, 0.6f)}, {1.f, accent}}));
  }
  c.Fill(Circle(head, 1.6f * s), Solid(pal::kInk));
  c.Fill(Circle(head, 1.15f * s), RadialPaint({head.x - 0.4f * s, head.y - 0.4f * s}, 1.8f * s,
                                              Ramp{{0.f, Lighten(accent, 0.6f)}, {1.f, Shade(accent, 0.6f)}}));
  // Bristles: a fan that flutters at its end.
  const float f = flutter * s;
  // The fan reaches 1.5 * s past the tail. Flutter moves the far points fully, the middle points
  // by 0.3, and the binding points not at all, so the fan stays attached.
  std::vector<Vec> fan{at(bl, -w0), at(bl * 0.55f, -w1 * 0.85f + f * 0.3f), at(-0.5f * s, -w1 + f),
                       at(-1.5f * s, f * 0.5f), at(-0.5f * s, w1 + f), at(bl * 0.55f, w1 * 0.85f + f * 0.3f),
                       at(bl, w0)};
  c.Fill(Grow(Polygon(fan), 0.55f * s), Solid(pal::kInk));
  c.Fill(Polygon(fan), Linear(at(0, -w1), at(0, w1), Ramp{{0.f, Rgb(246, 214, 128)}, {0.5f, Rgb(214, 164, 74)}, {1.f, Rgb(146, 96, 40)}}));
  for (int i = 0; i < 7; ++i) {
    // t runs from -0.8 to 0.8 in seven steps, so the strands stay inside the fan's edges.
    const float t = -0.8f + 1.6f * float(i) / 6.f;
    const float wob = f * (0.6f + 0.4f * std::sin(float(i) * 1.7f));
    c.Fill(Capsule(at(bl - 0.5f * s, t * w0), at(0.3f * s, t * w1 * 0.9f + wob), 0.22f * s), Solid(Rgb(130, 82, 34)), 0.6f);
  }
  // Binding in the broom's accent colour.
  c.Fill(Capsule(at(bl - 0.2f * s, -w0 - 0.6f * s), at(bl - 0.2f * s, w0 + 0.6f * s), 1.0f * s), Solid(pal::kInk));
  c.Fill(Capsule(at(bl - 0.2f * s, -w0 - 0.4f * s), at(bl - 0.2f * s, w0 + 0.4f * s), 0.6f * s),
         Solid(accent));
}

void DrawNightSky(Canvas& c, int w, int h, float horizon, int seed) {
  const Ramp sky{{0.f, pal::kNightTop}, {0.5f, pal::kNightMid}, {0.82f, pal::kDusk}, {1.f, Rgb(214, 116, 112)}};
  c.Fill(Box(0, 0, float(w), float(h)), Vertical(0, horizon, sky));
  Rng rng{uint32_t(seed)};
  for (int i = 0; i < 170; ++i) {
    // Stars are placed only in the top 80% of the space above the horizon.
    const float x = rng.Uniform(0, float(w)), y = rng.Uniform(0, horizon * 0.8f);
    // A star is 1.8 times larger whenever Int(0, 9) returns 0.
    const float r = rng.Uniform(0.35f, 1.0f) * (rng.Int(0, 9) == 0 ? 1.8f : 1.f);
    const float fade = 1.f - y / (horizon * 0.8f);
    // Star opacity runs from 0.95 at the top down to 0.35 at 0.8 * horizon.
    c.Fill(Circle({x, y}, r), Solid(Rgb(255, 246, 220)), 0.35f + 0.6f * fade);
  }
  // A veil of thin clouds lit from below by the last light.
  c.Apply(0, horizon * 0.35f, float(w), horizon, [&](float x, float y, Col& col) {
    // A Gaussian band peaks at 0.72 * horizon and falls to 1/e at 0.16 * horizon above or below
    // that.
    const float band = std::exp(-std::pow((y - horizon * 0.72f) / (horizon * 0.16f), 2.f));
    const float n = Fbm(x, y * 3.f, 90.f, 4, seed + 7);
    // The cloud colour blends from mauve at half the horizon height to warm pink at the horizon.
    col = Mix(Rgb(150, 86, 140), Rgb(236, 142, 120), std::clamp((y - horizon * 0.5f) / (horizon * 0.5f), 0.f, 1.f));
    // Noise below 0.48 gives no cloud; the amount rises to full at about 0.93 and is then scaled
    // by the band and by 0.55.
    return std::clamp((n - 0.48f) * 2.2f, 0.f, 1.f) * band * 0.55f;
  });
}

}  // namespace gen::art
