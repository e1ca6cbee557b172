// The playfield: daytime sky, distant hills, the meadow, the goal hoop and the border arrows.
#include <algorithm>
#include <cmath>

#include "pic_art.h"

namespace gen::art {

namespace {

// Used as the full turn for the ridge harmonics and for spacing the flower petals.
constexpr float kTau = 6.2831853f;

// A cumulus cloud: overlapping puffs, bright on top, shaded toward the flat base.
void DrawCloud(Canvas& c, Vec base, float width, float height, Rng& rng) {
  // The flat-bottomed core of the cloud: a rounded box reaching 0.35 of the height above the base
  // line, so that the base stays straight while the puffs build the top.
  Shape body = Box(base.x - width * 0.5f, base.y - height * 0.35f, base.x + width * 0.5f, base.y, height * 0.3f);
  // Wider clouds get more puffs, e.g. a width of 120 gives 4 + 3 = 7.
  const int puffs = 4 + int(width / 40);
  for (int i = 0; i < puffs; ++i) {
    // Puff centres sit in the middle of equal slots across 90% of the width, e.g. with 7 puffs the
    // first is at t = 0.5/7 ≈ 0.07.
    const float t = (float(i) + 0.5f) / float(puffs);
    const float px = base.x - width * 0.45f + width * 0.9f * t;
    // The sine makes the middle puffs tallest: r runs from 0.35 of the height at the ends to 0.85
    // at t = 0.5, before the random factor. The shared rng is advanced once per puff, so changing
    // the puff count shifts every later cloud.
    const float r = height * (0.35f + 0.5f * std::sin(t * 3.14159f)) * rng.Uniform(0.8f, 1.1f);
    body = Union(body, Circle({px, base.y - r * 0.8f}, r));
  }
  const float top = base.y - height * 1.2f;
  // A faint blue rim drawn first, under the body, so the cloud gets a soft edge against the sky.
  c.Fill(Grow(body, 1.5f), Solid(Rgb(150, 176, 220)), 0.35f);
  c.Fill(body, [=](float x, float y) {
    // t is 0 well above the cloud and 1 at the base, and squaring it keeps the top white and
    // shades only toward the base.
    const float t = std::clamp((y - top) / (base.y - top), 0.f, 1.f);
    const float n = Fbm(x, y, 14, 3, 5);
    // With Fbm in 0..1 the noise weight stays within -0.3..0.3, mottling the shaded colour around
    // its value.
    return Mix(Mix(Rgb(255, 255, 255), Rgb(184, 202, 234), t * t), Rgb(236, 242, 252), (n - 0.5f) * 0.6f);
  });
}

// A periodic ridge line: tiles every `period` pixels.
float Ridge(float x, float period, float base, const float* amp, const float* phase, int n) {
  // Each term uses a whole multiple of the period, so Ridge(x + period) equals Ridge(x) and the
  // line tiles.
  float y = base;
  for (int k = 0; k < n; ++k) y += amp[k] * std::sin(kTau * float(k + 1) * x / period + phase[k]);
  return y;
}

}  // namespace

Picture MakeBack() {
  Picture p = MakePicture("Back", 1040, 680, 0, 0);
  Canvas c(1040, 680, 1);
  // The ramp spans only 0..600; below row 600 the clamped ramp keeps its last colour.
  c.Fill(Box(0, 0, 1040, 680), Vertical(0, 600, Ramp{{0.f, Rgb(24, 58, 142)}, {0.45f, Rgb(62, 120, 206)},
                                                       {0.8f, Rgb(140, 190, 238)}, {1.f, Rgb(200, 226, 246)}}));
  // High wisps.
  c.Apply(0, 0, 1040, 360, [](float x, float y, Col& col) {
    col = Rgb(226, 236, 252);
    // Stretching y by 4 squeezes the noise into horizontal streaks.
    const float n = Fbm(x, y * 4, 120, 5, 41);
    // Only noise above 0.55 shows, at half strength, e.g. n = 0.8 gives 0.5 × 0.5 = 0.25.
    return std::clamp((n - 0.55f) * 2.f, 0.f, 1.f) * 0.5f;
  });
  Rng rng(2024);
  std::vector<Vec> placed;
  // Places up to 15 clouds in at most 400 tries; rejected tries still consume random numbers.
  for (int tries = 0; tries < 400 && placed.size() < 15; ++tries) {
    const Vec at{rng.Uniform(40, 1000), rng.Uniform(40, 430)};
    // Lower clouds are drawn larger: the factor is about 0.64 at y = 40 and about 1.08 at y = 430.
    const float w = rng.Uniform(80, 190) * (0.6f + at.y / 900.f);
    const float h = w * rng.Uniform(0.26f, 0.4f);
    bool clear = true;
    // A spot is rejected only when it is within 190 px horizontally and within 95 px vertically of
    // an earlier cloud.
    for (const Vec& q : placed) clear = clear && (std::fabs(q.x - at.x) > 190 || std::fabs(q.y - at.y) > 95);
    if (!clear) continue;
    placed.push_back(at);
    DrawCloud(c, at, w, h, rng);
  }
  // Snowy peaks in the haze, then a nearer blue range.
  auto farRidge = [](float x) {
    // 1 - |sin| squared makes narrow pointed peaks where the sine crosses zero; the three terms
    // can raise the line by up to 129 px above row 528.
    return 528 - 70 * std::pow(1 - std::fabs(std::sin(x / 110.f + 0.3f)), 2.f) -
           45 * std::pow(1 - std::fabs(std::sin(x / 47.f + 1.1f)), 2.f) - 14 * Fbm(x, 0, 30, 3, 77);
  };
  // Both outlines start and end at the bottom corners so the polygons close along the bottom edge.
  std::vector<Vec> far{{0, 680}}, nearr{{0, 680}};
  for (int x = 0; x <= 1040; x += 2) {
    const float fx = float(x);
    far.push_back({fx, farRidge(fx)});
    nearr.push_back({fx, 545 - 40 * std::pow(1 - std::fabs(std::sin(fx / 150.f + 2.f)), 1.5f) - 12 * Fbm(fx, 3, 40, 3, 78)});
  }
  far.push_back({1040, 680});
  nearr.push_back({1040, 680});
  c.Fill(Polygon(far), Vertical(420, 560, Ramp{{0.f, Rgb(122, 146, 200)}, {1.f, Rgb(160, 186, 222)}}));
  // Snow on the higher slopes: deeper on high peaks, with a ragged lower edge.
  c.Apply(0, 400, 1040, 530, [&](float x, float y, Col& col) {
    const float ridge = farRidge(x);
    // Snow depth grows with how far a peak rises above row 500, e.g. a ridge at 440 gives 27 px
    // before the noise factor of 0.7..1.3; ridges below 500 get depth 0.
    const float depth = std::max(0.f, (500 - ridge) * 0.45f) * (0.7f + 0.6f * Fbm(x, y, 8, 2, 5));
    if (y < ridge) return 0.f;
    // The max keeps the division finite when the depth is 0; t then becomes huge and the alpha
    // below is 0.
    const float t = (y - ridge) / std::max(depth, 0.01f);
    col = Mix(Rgb(248, 250, 255), Rgb(206, 218, 242), std::clamp(t, 0.f, 1.f));
    // Full snow down to two thirds of the depth, then fading out to nothing at t = 1.
    return std::clamp((1 - t) * 3.f, 0.f, 1.f);
  });
  c.Fill(Polygon(nearr), Vertical(490, 600, Ramp{{0.f, Rgb(104, 134, 178)}, {1.f, Rgb(130, 162, 190)}}));
  // The plain far below, green in the haze.
  c.Fill(Box(-2, 560, 1042, 682), Vertical(556, 680, Ramp{{0.f, Rgb(150, 184, 196)}, {0.4f, Rgb(118, 164, 150)}, {1.f, Rgb(92, 146, 104)}}));
  c.Apply(0, 560, 1040, 680, [](float x, float y, Col& col) {
    col = Rgb(70, 122, 84);
    // Streaky darker patches whose weight grows from 0 at row 560 to 1 at the bottom.
    return std::clamp((Fbm(x, y * 5, 50, 4, 88) - 0.5f) * 1.6f, 0.f, 1.f) * std::clamp((y - 560) / 120.f, 0.f, 1.f);
  });
  // Haze where the plain meets the mountains.
  c.Apply(0, 520, 1040, 610, [](float, float y, Col& col) {
    col = Rgb(184, 210, 232);
    // A Gaussian band centred on row 560, e.g. 20 px away the alpha is 0.7 × e^-1 ≈ 0.26.
    return 0.7f * std::exp(-std::pow((y - 560) / 20.f, 2.f));
  });
  // No key is set on this picture, so it is written as opaque.
  Put(p, c, 0, 0);
  return p;
}

Picture MakeHills() {
  Picture p = MakePicture("Hills", 240, 155, 0, 0);
  SetKey(p, 32, 236, 253);
  const float P = 240;
  // The ridges have a period of 240 and only the middle tile is written out, so its left and right
  // edges continue into each other.
  Canvas c(720, 155, 2);  // three tiles wide; the middle one is kept, so both edges match
  const float a1[3] = {12, 7, 3}, f1[3] = {0.3f, 2.1f, 4.0f};
  const float a2[3] = {9, 6, 4}, f2[3] = {2.4f, 0.7f, 1.9f};
  std::vector<Vec> back{{-1, 156}}, front{{-1, 156}};
  // Starting at -1 with step 2 ends exactly at 721, so both outlines reach just past the canvas
  // sides.
  for (int x = -1; x <= 721; x += 2) {
    back.push_back({float(x), Ridge(float(x), P, 30, a1, f1, 3)});
    front.push_back({float(x), Ridge(float(x), P, 62, a2, f2, 3)});
  }
  back.push_back({721, 156});
  front.push_back({721, 156});
  c.Fill(Polygon(back), Vertical(10, 155, Ramp{{0.f, Rgb(96, 150, 142)}, {1.f, Rgb(70, 122, 110)}}));
  // Tree rows along the far ridge.
  Rng rng(55);
  for (int i = 0; i < 30; ++i) {
    const float x = rng.Uniform(0, P);
    for (int k = 0; k < 3; ++k) {
      const float tx = x + P * float(k);
      const float ty = Ridge(tx, P, 30, a1, f1, 3) + rng.Uniform(2, 14);
      c.Fill(Ellipse({tx, ty}, 3.2f, 4.2f), Solid(Rgb(60, 108, 96)));
    }
  }
  c.Fill(Polygon(front), Vertical(40, 155, Ramp{{0.f, Rgb(92, 156, 92)}, {1.f, Rgb(58, 118, 70)}}));
  c.Apply(0, 40, 720, 155, [&](float x, float y, Col& col) {
    col = Rgb(120, 178, 96);
    // Fbm wraps every 240 px in x so the texture tiles with the ridges; the alpha is capped at
    // 0.5.
    return std::clamp((Fbm(x, y * 3, 30, 3, 12, 240) - 0.55f) * 1.5f, 0.f, 0.5f);
  });
  for (int i = 0; i < 26; ++i) {
    const float x = rng.Uniform(0, P);
    // The depth below the ridge is drawn once per bush, so all three tile copies sit at the same
    // height.
    const float dy = rng.Uniform(3, 22);
    for (int k = 0; k < 3; ++k) {
      const float tx = x + P * float(k);
      const float ty = Ridge(tx, P, 62, a2, f2, 3) + dy;
      c.Fill(Circle({tx, ty}, 4), Solid(Rgb(44, 98, 58)));
      c.Fill(Circle({tx - 1, ty - 1.2f}, 2.2f), Solid(Rgb(76, 134, 72)));
    }
  }
  // The offset -240 puts the middle tile at picture x 0..239; edges below the coverage threshold
  // become the key, others blend toward the matte.
  Put(p, c, -240, 0, Flatten{0.5f, true, Rgb(62, 110, 92)});
  return p;
}

Picture MakeGrass() {
  Picture p = MakePicture("Grass", 160, 240, 0, 0);
  SetKey(p, 0, 1, 1);
  const float P = 160;
  Canvas c(480, 240, 2);
  // Starts at row 7 so the blades along the top edge can stand out above the ground into keyed
  // pixels.
  c.Fill(Box(-1, 7, 481, 241), Vertical(7, 240, Ramp{{0.f, Rgb(104, 180, 64)}, {0.25f, Rgb(70, 148, 52)},
                                                         {0.7f, Rgb(46, 108, 42)}, {1.f, Rgb(34, 80, 36)}}));
  // Mottled texture and streaks of darker blades, tiling every 160 pixels.
  c.Apply(0, 7, 480, 240, [](float x, float y, Col& col) {
    const float n = Fbm(x, y, 16, 4, 31, 160);
    // Noise above 0.5 lightens and below 0.5 darkens, with strength |n - 0.5| × 0.7, at most 0.35.
    col = n > 0.5f ? Rgb(132, 196, 84) : Rgb(30, 80, 30);
    return std::fabs(n - 0.5f) * 0.7f;
  });
  Rng rng(7);
  for (int i = 0; i < 260; ++i) {
    const float x = rng.Uniform(0, P), y = rng.Uniform(14, 236);
    const float h = rng.Uniform(5, 11), lean = rng.Uniform(-2.5f, 2.5f);
    // Int(0, 2) is nonzero two times in three, so dark blades are twice as common as light ones.
    const Col col = rng.Int(0, 2) ? Rgb(40, 96, 38) : Rgb(126, 196, 82);
    // All random values are drawn before this loop, so the three tile copies are identical.
    for (int k = 0; k < 3; ++k)
      c.Fill(TaperedCapsule({x + P * float(k), y}, {x + P * float(k) + lean, y - h}, 0.7f, 0.15f), Solid(col), 0.55f);
  }
  // Flowers near the top.
  for (int i = 0; i < 16; ++i) {
    const float x = rng.Uniform(0, P), y = rng.Uniform(14, 70);
    const Col col = (i % 3 == 0) ? Rgb(255, 250, 236) : (i % 3 == 1) ? Rgb(255, 214, 64) : Rgb(200, 120, 230);
    for (int k = 0; k < 3; ++k) {
      const Vec f{x + P * float(k), y};
      for (int leaf = 0; leaf < 5; ++leaf) {
        const float a = kTau * float(leaf) / 5.f;
        // Five petals of radius 1 spaced 72° apart on a circle of radius 1.4, with the centre disc
        // drawn over them.
        c.Fill(Circle({f.x + 1.4f * std::cos(a), f.y + 1.4f * std::sin(a)}, 1.0f), Solid(col));
      }
      c.Fill(Circle(f, 0.8f), Solid(Rgb(240, 170, 40)));
    }
  }
  // Blades along the top edge: the ground line.
  for (int i = 0; i < 70; ++i) {
    const float x = rng.Uniform(0, P);
    const float h = rng.Uniform(5, 10), lean = rng.Uniform(-3, 3);
    const Col col = Mix(Rgb(70, 146, 50), Rgb(140, 206, 86), rng.Uniform(0, 1));
    for (int k = 0; k < 3; ++k) {
      const Vec b{x + P * float(k), 11}, t{x + P * float(k) + lean, 11 - h};
      // A wider, darker blade under a narrower coloured one gives each ground-line blade its
      // outline.
      c.Fill(TaperedCapsule(b, t, 1.6f, 0.25f), Solid(Rgb(40, 96, 36)));
      c.Fill(TaperedCapsule(b, t, 1.1f, 0.2f), Solid(col));
    }
  }
  // The offset -160 keeps the middle of the three 160 px tiles.
  Put(p, c, -160, 0, Flatten{0.5f, true, Rgb(40, 96, 36)});
  return p;
}

Picture MakeGoal() {
  Picture p = MakePicture("Goal", 80, 200, 40, 200);
  SetKey(p, 0, 0, 0);
  Canvas c(80, 200, 3);
  const Vec o{40, 100};
  const float rx = 33, ry = 92;
  // The far (right) arc is in shadow, the near (left) arc catches the light.
  auto ring = [&](float t) { return EllipseRing(o, rx, ry, t); };
  // The wider ink ring under the narrower coloured ring leaves a dark outline on both sides of the
  // hoop.
  c.Fill(ring(11), Solid(pal::kInk));
  c.Fill(ring(8), [&](float x, float y) {
    const float side = std::clamp((x - o.x) / rx, -1.f, 1.f);  // -1 left .. 1 right
    const Col lit = Vertical(0, 200, Ramp{{0.f, pal::kGoldLight}, {0.5f, pal::kGold}, {1.f, pal::kGoldDeep}})(x, y);
    const Col dark = Rgb(150, 92, 34);
    // The mix weight is 0 at the left edge, 0.5 at the centre and 1 at the right, e.g. x = 56.5
    // gives side 0.5 and weight 0.75.
    return Mix(lit, dark, (side + 1) * 0.5f);
  });
  // A bright rim along the inside of the near arc, and bands that bind the hoop.
  c.Fill(Intersect(EllipseRing({o.x - 1.5f, o.y}, rx - 1.5f, ry - 1, 2), Box(0, 0, 30, 200)), Solid(Rgb(255, 250, 220)), 0.7f);
  // Angles in radians with y pointing down: 1.57 is the foot and 4.71 the crown, each with a band
  // about 0.67 rad to either side.
  for (float ang : {0.9f, 1.57f, 2.24f, 4.04f, 4.71f, 5.38f}) {
    const Vec a{o.x + rx * std::cos(ang), o.y + ry * std::sin(ang)};
    // (cos·ry, sin·rx) is the ellipse's outward normal at this parametric angle, so each band runs
    // across the ring.
    const Vec n{std::cos(ang) * ry, std::sin(ang) * rx};
    const float nl = std::hypot(n.x, n.y);
    // Each band is 10 px long, centred on the ellipse line.
    c.Fill(Capsule({a.x - n.x / nl * 5, a.y - n.y / nl * 5}, {a.x + n.x / nl * 5, a.y + n.y / nl * 5}, 1.3f),
           Solid(Rgb(120, 40, 40)));
  }
  // Gem at the crown and at the foot.
  for (float y : {o.y - ry, o.y + ry}) {
    c.Fill(Circle({o.x, y}, 5.2f), Solid(pal::kInk));
    c.Fill(Circle({o.x, y}, 4.0f), RadialPaint({o.x - 1.2f, y - 1.2f}, 5, Ramp{{0.f, Rgb(255, 200, 190)}, {0.4f, Rgb(220, 40, 50)}, {1.f, Rgb(110, 16, 30)}}));
  }
  Put(p, c, 0, 0, Flatten{0.5f, true, pal::kInk});
  return p;
}

Picture MakePointer() {
  Picture p = MakePicture("Pointer", 240, 30, 30, 30);
  SetKey(p, 0, 0, 0);
  // Eight 30 × 30 cells side by side: cell kind × 4 + dir, goal arrows first.
  for (int kind = 0; kind < 2; ++kind)
    for (int dir = 0; dir < 4; ++dir) {
      Canvas c(30, 30, 4);
      // Drawn pointing up, then turned: up, down, left, right.
      auto rot = [dir](Vec v) -> Vec {
        const float x = v.x - 15, y = v.y - 15;
        switch (dir) {
          case 1: return {15 - x, 15 - y};
          case 2: return {15 + y, 15 - x};
          case 3: return {15 - y, 15 + x};
          default: return v;
        }
      };
      auto poly = [&](std::vector<Vec> pts) {
        for (Vec& v : pts) v = rot(v);
        return Polygon(pts);
      };
      if (kind == 0) {
        // The goal's arrow: a sharp golden chevron over a small hoop.
        const Shape head = poly({{15, 0.8f}, {27, 13}, {20, 13}, {20, 16}, {10, 16}, {10, 13}, {3, 13}});
        c.Fill(Grow(head, 1.4f), Solid(pal::kInk));
        // The gradient's end points are rotated with the shape, so light falls toward the tip in
        // every direction.
        c.Fill(head, Linear(rot({15, 1}), rot({15, 16}), Ramp{{0.f, pal::kGoldLight}, {1.f, pal::kGoldDeep}}));
        const Vec hc = rot({15, 22.5f});
        // For left and right the hoop's radii are swapped, matching the turned drawing.
        const bool flat = dir >= 2;
        c.Fill(EllipseRing(hc, flat ? 4.6f : 6.2f, flat ? 6.2f : 4.6f, 4.2f), Solid(pal::kInk));
        c.Fill(EllipseRing(hc, flat ? 4.6f : 6.2f, flat ? 6.2f : 4.6f, 2.2f), Solid(pal::kGold));
      } else {
        // The orb's arrow: a round red wedge with the leather ball behind it.
        const Shape head = Union(poly({{15, 1.5f}, {25, 12}, {5, 12}}), Circle(rot({15, 10}), 4.5f));
        c.Fill(Grow(head, 1.4f), Solid(Rgb(70, 14, 14)));
        c.Fill(head, Linear(rot({15, 1}), rot({15, 14}), Ramp{{0.f, Rgb(255, 150, 120)}, {1.f, Rgb(210, 40, 30)}}));
        DrawOrb(c, rot({15, 22}), 6.2f);
      }
      Put(p, c, (kind * 4 + dir) * 30, 0, Flatten{0.5f, true, pal::kInk});
    }
  return p;
}

}  // namespace gen::art
