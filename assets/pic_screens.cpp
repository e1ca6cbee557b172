// The title, the menu and the highscore screen: a meadow at dusk with two goal hoops.
#include <algorithm>
#include <cmath>

#include "pic_art.h"

namespace gen::art {

namespace {

// A goal hoop on a tall post, standing in the meadow.
void DrawHoopOnPost(Canvas& c, float x, float top, float ground, float rx, float ry) {
  // The ring's centre lies ry below its top.
  const float cy = top + ry;
  // The post starts 2 px above the ring's lowest point so it joins the ring without a gap.
  c.Fill(Box(x - 3.5f, cy + ry - 2, x + 3.5f, ground, 2.5f), Solid(pal::kInk));
  c.Fill(Box(x - 2.2f, cy + ry - 2, x + 2.2f, ground, 1.5f),
         Linear({x - 2.2f, 0}, {x + 2.2f, 0}, Ramp{{0.f, Rgb(150, 112, 70)}, {1.f, Rgb(62, 40, 36)}}));
  // A wide, faint gold ring under the dark and gold rings serves as the glow.
  c.Fill(EllipseRing({x, cy}, rx, ry, 12), Solid(pal::kGold), 0.12f);  // faint glow
  c.Fill(EllipseRing({x, cy}, rx, ry, 6.5f), Solid(pal::kInk));
  c.Fill(EllipseRing({x, cy}, rx, ry, 4.2f),
         Linear({x - rx, cy - ry}, {x + rx, cy + ry}, Ramp{{0.f, pal::kGoldLight}, {0.5f, pal::kGold}, {1.f, pal::kGoldDark}}));
}

// The dusk meadow shared by the menu and the highscore screen.
void DrawMeadowScene(Canvas& c, int seed, bool moon) {
  const float W = 640, H = 480, horizon = 330;
  // The sizes here are fixed at 640 × 480, whatever the canvas size.
  DrawNightSky(c, 640, 480, horizon, seed);
  if (moon) {
    const Vec m{596, 62};
    c.Apply(m.x - 70, m.y - 70, m.x + 70, m.y + 70, [m](float x, float y, Col& col) {
      col = Rgb(255, 236, 200);
      const float d = std::hypot(x - m.x, y - m.y) / 70.f;
      // The glow falls off as (1 - d)^2 and ends at 70 px, e.g. half way out it is 0.3 × 0.25 =
      // 0.075.
      return d >= 1 ? 0.f : 0.3f * (1 - d) * (1 - d);
    });
    c.Fill(Circle(m, 23), RadialPaint({m.x - 6, m.y - 6}, 30, Ramp{{0.f, Rgb(255, 252, 232)}, {1.f, Rgb(232, 220, 190)}}));
    c.Fill(Circle({m.x + 7, m.y + 4}, 5), Solid(Rgb(210, 198, 172)), 0.5f);
    c.Fill(Circle({m.x - 8, m.y + 9}, 3.5f), Solid(Rgb(210, 198, 172)), 0.45f);
    c.Fill(Circle({m.x + 1, m.y - 10}, 3), Solid(Rgb(214, 202, 178)), 0.4f);
  }
  // Far mountains, then the rolling hills in front of them.
  std::vector<Vec> far{{0, H}};
  for (int x = 0; x <= 640; x += 4) {
    const float fx = float(x);
    // Each layer adds a different offset to the seed so the noise of the layers differs.
    const float ridge = 262 + 34 * Fbm(fx, 0, 110, 4, seed + 3) + 14 * std::sin(fx / 53.f) + 10 * std::cos(fx / 23.f);
    far.push_back({fx, ridge});
  }
  far.push_back({W, H});
  c.Fill(Polygon(far), Vertical(250, horizon + 10, Ramp{{0.f, Rgb(72, 50, 112)}, {1.f, Rgb(110, 66, 120)}}));
  std::vector<Vec> near{{0, H}};
  for (int x = 0; x <= 640; x += 4) {
    const float fx = float(x);
    near.push_back({fx, horizon + 8 + 16 * std::sin(fx / 97.f + 1.3f) + 9 * Fbm(fx, 5, 60, 3, seed + 5)});
  }
  near.push_back({W, H});
  c.Fill(Polygon(near), Vertical(horizon - 10, horizon + 40, Ramp{{0.f, Rgb(44, 58, 88)}, {1.f, Rgb(30, 42, 62)}}));
  // Goal hoops on either side of the field.
  DrawHoopOnPost(c, 60, 200, 420, 20, 34);
  DrawHoopOnPost(c, 580, 214, 420, 17, 29);
  // The meadow in front.
  std::vector<Vec> meadow{{0, H}};
  for (int x = 0; x <= 640; x += 4) {
    const float fx = float(x);
    // The meadow's edge follows the same sine as the grass bases below, which sit 8 px lower plus
    // a random -4..14.
    meadow.push_back({fx, 376 + 10 * std::sin(fx / 130.f + 0.4f) + 6 * Fbm(fx, 9, 40, 3, seed + 9)});
  }
  meadow.push_back({W, H});
  c.Fill(Polygon(meadow), Vertical(360, H, Ramp{{0.f, Rgb(40, 76, 58)}, {0.35f, Rgb(24, 50, 42)}, {1.f, Rgb(14, 26, 30)}}));
  // Seeds 21 and 33 give 148 and 232.
  Rng rng(uint32_t(seed) * 7 + 1);
  for (int i = 0; i < 420; ++i) {
    // Blades may start 4 px outside either side so the edges are covered.
    const float x = rng.Uniform(-4, W + 4);
    const float base = 384 + 10 * std::sin(x / 130.f + 0.4f) + rng.Uniform(-4, 14);
    const float hgt = rng.Uniform(6, 16), lean = rng.Uniform(-4, 4);
    c.Fill(TaperedCapsule({x, base}, {x + lean, base - hgt}, 1.1f, 0.2f),
           Solid(Mix(Rgb(30, 64, 48), Rgb(66, 110, 70), rng.Uniform(0, 1))), 0.9f);
  }
  // Fireflies.
  for (int i = 0; i < 40; ++i) {
    const Vec p{rng.Uniform(10, W - 10), rng.Uniform(350, 470)};
    // Skipped spots still used their random numbers, so fewer than 40 fireflies may be drawn.
    if (p.y > 436 && p.x > 90 && p.x < 550) continue;  // keep the line of help text clear
    c.Fill(Circle(p, 5), RadialPaint(p, 5, Ramp{{0.f, Rgb(230, 255, 140)}, {1.f, Rgb(60, 90, 40)}}), 0.35f);
    c.Fill(Circle(p, 1.1f), Solid(Rgb(246, 255, 190)));
  }
}

}  // namespace

Picture MakeLogo() {
  Picture p = MakePicture("Logo", 497, 200, 0, 0);
  SetKey(p, 0, 0, 0);
  Canvas c(497, 200, 2);
  // Behind the letters: a broom streaking across with a trail of golden sparks.
  Rng rng(97);
  for (int i = 0; i < 40; ++i) {
    const float t = rng.Uniform(0, 1);
    // Along t the sparks move from about (30, 122) to (180, 94), growing from radius 1.2 to 3.6
    // and turning from deep to light gold.
    const Vec s{30 + 150 * t + rng.Uniform(-6, 6), 122 - 28 * t + rng.Uniform(-10, 10)};
    const float r = 1.2f + 2.4f * t;
    // A dark disc 1 px larger behind each spark gives it an outline.
    c.Fill(Circle(s, r + 1.0f), Solid(pal::kInk), 0.9f);
    c.Fill(Circle(s, r), Solid(Mix(pal::kGoldDeep, pal::kGoldLight, t)));
  }
  DrawBroom(c, {150, 108}, {470, 46}, 4.2f, pal::kGold, 0.f);
  Lettering big;
  big.font = "Serif-BoldItalic";
  big.px = 88;
  big.outlineWidth = 3.2f;
  big.shadowDx = 4, big.shadowDy = 5;
  DrawLettering(c, "Wynball", 218, 8, big);
  DrawLettering(c, "Vezozozi", 282, 102, big);
  // The orb, caught at the end of the flight.
  DrawOrb(c, {456, 150}, 20);
  Put(p, c, 0, 0, Flatten{0.5f, true, pal::kInk});
  return p;
}

Picture MakeMenueBack() {
  Picture p = MakePicture("MenueBack", 640, 480, 0, 0);
  Canvas c(640, 480, 2);
  DrawMeadowScene(c, 21, true);
  Put(p, c, 0, 0);
  return p;
}

Picture MakeHighscoreBack() {
  Picture p = MakePicture("HighscoreBack", 640, 480, 0, 0);
  Canvas c(640, 480, 2);
  DrawMeadowScene(c, 33, false);
  // A dark glass panel behind the ten rows, with faint stripes to guide the eye along a row.
  const float x0 = 12, y0 = 94, x1 = 628, y1 = 358;
  // The shadow extends 3 px past the panel and uses a radius 2 larger, keeping the corners
  // concentric.
  c.Fill(Box(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 14), Solid(pal::kShadow), 0.55f);
  c.Fill(Box(x0, y0, x1, y1, 12), Solid(pal::kGoldDeep));
  c.Fill(Box(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 10), Vertical(y0, y1, Ramp{{0.f, Rgb(20, 22, 54)}, {1.f, Rgb(12, 14, 36)}}));
  for (int row = 0; row < 10; ++row) {
    // Rows are 25 px apart and 24 px tall; the last one spans 328..352, inside the panel's inner
    // edge at 356.
    const float ty = 103 + 25 * float(row);
    if (row % 2 == 0) c.Fill(Box(x0 + 6, ty, x1 - 6, ty + 24, 5), Solid(Rgb(40, 46, 96)), 0.55f);
  }
  // Three 1 px vertical lines split the panel into columns.
  for (float cx : {58.f, 268.f, 388.f}) c.Fill(Box(cx, y0 + 8, cx + 1, y1 - 8), Solid(pal::kGoldDark), 0.45f);
  Lettering head;
  head.font = "Serif-BoldItalic";
  head.px = 62;
  head.outlineWidth = 2.6f;
  DrawLettering(c, "Highscore", 320, 18, head);
  DrawOrb(c, {150, 50}, 13);
  DrawOrb(c, {490, 50}, 13);
  Put(p, c, 0, 0);
  return p;
}

Picture MakeMenueItems() {
  static const char* const kLabels[5] = {"Neues Spiel", "Highscore", "Credits", "Website", "Beenden"};
  // Ten 320 × 40 cells stacked: each label takes two rows, plain then lit.
  Picture p = MakePicture("MenueItems", 320, 400, 320, 40);
  SetKey(p, 0, 0, 0);
  for (int i = 0; i < 5; ++i)
    for (int lit = 0; lit < 2; ++lit) {
      Canvas c(320, 40, 3);
      // The lit frame is larger than the plain one (3..317 against 6..314); each inner box is
      // inset by as much as its radius shrinks, so corners stay concentric.
      if (lit) {
        c.Fill(Box(3, 1, 317, 39, 15), Solid(pal::kInk));
        c.Fill(Box(4.5f, 2.5f, 315.5f, 37.5f, 13.5f), Linear({0, 2}, {0, 38}, Ramp{{0.f, pal::kGoldLight}, {1.f, pal::kGoldDeep}}));
      } else {
        c.Fill(Box(6, 3, 314, 37, 13), Solid(pal::kInk));
        c.Fill(Box(7.5f, 4.5f, 312.5f, 35.5f, 11.5f), Solid(Rgb(150, 108, 56)));
      }
      c.Fill(Box(9.5f, 6.5f, 310.5f, 33.5f, 9.5f),
             lit ? Vertical(6, 34, Ramp{{0.f, Rgb(124, 88, 192)}, {0.5f, Rgb(78, 50, 146)}, {1.f, Rgb(48, 28, 100)}})
                 : Vertical(6, 34, Ramp{{0.f, Rgb(52, 52, 110)}, {0.5f, Rgb(34, 34, 80)}, {1.f, Rgb(22, 22, 56)}}));
      // A white band across the upper part of the button, stronger when lit.
      c.Fill(Box(14, 8, 306, 15, 6), Solid(Rgb(255, 255, 255)), lit ? 0.16f : 0.07f);  // sheen
      Lettering l;
      l.px = 25;
      l.outlineWidth = 1.6f;
      l.shadowDx = 2, l.shadowDy = 2;
      l.bevel = lit ? 0.45f : 0.2f;
      if (!lit) l.fill = Ramp{{0.f, Rgb(236, 226, 200)}, {1.f, Rgb(176, 150, 112)}};
      DrawLettering(c, kLabels[i], 160, 10, l);
      if (lit) {
        DrawOrb(c, {30, 20}, 7);
        DrawOrb(c, {290, 20}, 7);
      } else {
        for (float x : {30.f, 290.f}) {
          // Plain buttons get small diamonds at the places where lit buttons show orbs.
          c.Fill(Polygon({{x, 14}, {x + 5, 20}, {x, 26}, {x - 5, 20}}), Solid(Rgb(150, 110, 56)));
        }
      }
      // Row 2 × i + lit, e.g. the lit "Credits" button lands at y = 5 × 40 = 200.
      Put(p, c, 0, (2 * i + lit) * 40, Flatten{0.5f, true, pal::kInk});
    }
  return p;
}

}  // namespace gen::art
