// Things that move: the rider on the broom, the sparks, the balls, the winged glint and the
// boards that name the brooms.
#include <algorithm>
#include <cmath>

#include "pic_art.h"

namespace gen::art {

namespace {

// Builds the moving sprite sheets. Each Make function sets the colour key with SetKey, draws every
// frame on its own small Canvas, and copies that canvas with Put into one strip Picture at the
// frame's offset (frame index times frame width). DrawRider is the rider drawing that MakeFlyers
// repeats for six frames, and MakeFlyers also derives the left-facing strips by mirroring the
// right ones. Parts are painted back to front, usually an ink silhouette widened with Grow first
// and the coloured fill on top, so only the ink rim stays visible. MakeSparks instead reads the
// resolved canvas itself and writes the key colour wherever a glow is too dim.
constexpr float kTau = 6.2831853f;

const Col kRobe = Rgb(58, 86, 196);
const Col kRobeDark = Rgb(30, 44, 120);
const Col kCape = Rgb(150, 34, 60);
const Col kCapeDark = Rgb(92, 18, 44);
const Col kSkin = Rgb(244, 200, 160);
const Col kHair = Rgb(120, 64, 30);

// The rider on the broom, facing right, in a 60x40 cell. `frame` 0..5 drives the flutter.
void DrawRider(Canvas& c, int frame, bool carry) {
  // The phase covers one full turn in six frames, so a frame 6 would equal frame 0 and the flutter
  // loops without a jump; frame 3 gives ph = pi.
  const float ph = kTau * float(frame) / 6.f;
  // wave2 runs 1.2 rad ahead of wave, and alternate cape and hair points use different waves, so
  // the edge ripples instead of swinging as one piece.
  const float wave = std::sin(ph), wave2 = std::sin(ph + 1.2f);
  // Width added by Grow around each part for its ink pass.
  const float ink = 0.9f;
  // Cape streaming behind the shoulders.
  std::vector<Vec> cape{{31, 11},
                        {26, 11.5f + 0.3f * wave},
                        {18, 13 + 1.2f * wave},
                        {10, 14.5f + 2.4f * wave2},
                        {6, 16.5f + 3.2f * wave},
                        {9, 19 + 2.6f * wave2},
                        {15, 19.5f + 1.6f * wave},
                        {22, 20 + 0.6f * wave2},
                        {27, 21}};
  // Ink silhouette first, then the gradient cape over it, so only the grown rim of the ink remains
  // as an outline.
  c.Fill(Grow(Polygon(cape), ink), Solid(pal::kInk));
  c.Fill(Polygon(cape), Vertical(11, 22, Ramp{{0.f, Rgb(206, 60, 84)}, {0.5f, kCape}, {1.f, kCapeDark}}));
  // A darker fold across the cape whose two ends follow different waves, so it tilts as the cape
  // moves.
  c.Fill(Capsule({12, 16 + 1.8f * wave2}, {26, 14 + 0.4f * wave}, 0.5f), Solid(kCapeDark), 0.7f);
  // The broom under the rider, bristles fluttering.
  DrawBroom(c, {4.5f, 27.5f}, {57, 23.5f}, 1.05f, pal::kGold, 1.0f * std::sin(ph + 2.f));
  // Leg: thigh along the broom, shin hanging, boot.
  c.Fill(Grow(Capsule({26, 23}, {34, 25.5f}, 2.6f), ink), Solid(pal::kInk));
  c.Fill(Grow(Capsule({34, 25.5f}, {32, 32}, 2.0f), ink), Solid(pal::kInk));
  c.Fill(Grow(Box(29.5f, 31, 36.5f, 34.5f, 1.5f), ink), Solid(pal::kInk));
  // All three leg outlines are drawn before any leg fill, so where thigh, shin and boot overlap no
  // ink line cuts across the joined colours.
  c.Fill(Capsule({26, 23}, {34, 25.5f}, 2.6f), Solid(Rgb(236, 226, 204)));
  c.Fill(Capsule({34, 25.5f}, {32, 32}, 2.0f), Solid(Rgb(224, 212, 190)));
  c.Fill(Box(29.5f, 31, 36.5f, 34.5f, 1.5f), Vertical(31, 35, Ramp{{0.f, Rgb(140, 84, 44)}, {1.f, Rgb(84, 46, 26)}}));
  // Body: a blue tunic with a golden belt, leaning into the flight.
  std::vector<Vec> body{{27, 11}, {33.5f, 11}, {35, 17}, {33, 24}, {24.5f, 24}, {25.5f, 17}};
  // The body is drawn after the cape, broom and leg, so its outline and tunic cover their near
  // ends.
  c.Fill(Grow(Polygon(body), ink), Solid(pal::kInk));
  c.Fill(Polygon(body), Linear({25, 11}, {34, 24}, Ramp{{0.f, Rgb(110, 140, 240)}, {0.5f, kRobe}, {1.f, kRobeDark}}));
  c.Fill(Capsule({25.5f, 20.5f}, {33.8f, 20.5f}, 0.9f), Solid(pal::kGold));
  c.Fill(Capsule({30.5f, 11.5f}, {29.5f, 19.5f}, 0.45f), Solid(Rgb(150, 176, 255)), 0.6f);
  // Arm: reaching to the handle, or lifting the orb.
  const Vec shoulder{31, 13.5f};
  // With carry the arm lifts so the hand at (40.5, 13.5) sits beside the orb drawn at (45, 13);
  // without it the hand drops to (40.5, 23), close to the broom.
  const Vec elbow = carry ? Vec{36, 15} : Vec{35.5f, 19};
  const Vec hand = carry ? Vec{40.5f, 13.5f} : Vec{40.5f, 23};
  c.Fill(Grow(Capsule(shoulder, elbow, 1.8f), ink), Solid(pal::kInk));
  c.Fill(Grow(Capsule(elbow, hand, 1.6f), ink), Solid(pal::kInk));
  c.Fill(Capsule(shoulder, elbow, 1.8f), Solid(kRobe));
  c.Fill(Capsule(elbow, hand, 1.6f), Solid(Rgb(84, 112, 220)));
  // The orb is painted before the glove, so the hand overlaps it and seems to hold it.
  if (carry) DrawOrb(c, {45, 13}, 5.0f);
  c.Fill(Grow(Circle(hand, 1.6f), 0.7f), Solid(pal::kInk));
  c.Fill(Circle(hand, 1.6f), Solid(Rgb(120, 70, 40)));  // glove
  // Head with hair blowing back and flying goggles.
  const Vec head{32.5f, 7.2f};
  c.Fill(Grow(Circle(head, 4.3f), ink), Solid(pal::kInk));
  // The light centre sits up and right of the head centre with a radius of 5.5, larger than the
  // head's 4.3, so the face darkens toward its lower left.
  c.Fill(Circle(head, 4.3f), RadialPaint({head.x + 1, head.y - 1}, 5.5f, Ramp{{0.f, Rgb(255, 224, 196)}, {1.f, kSkin}}));
  std::vector<Vec> hair{{29, 3.5f}, {33.5f, 2.2f}, {36.5f, 4.5f}, {33, 5.2f}, {30, 7.5f}, {27, 9.5f + 0.8f * wave2},
                        {23.5f, 7.5f + 1.2f * wave}, {26.5f, 6 + 0.4f * wave}};
  // The hair gets a thinner ink rim (0.6) than the other parts (0.9).
  c.Fill(Grow(Polygon(hair), 0.6f), Solid(pal::kInk));
  c.Fill(Polygon(hair), Solid(kHair));
  c.Fill(Capsule({28.6f, 6}, {36.6f, 6}, 0.7f), Solid(Rgb(70, 40, 30)));  // goggle strap
  c.Fill(Circle({35.3f, 6.2f}, 1.6f), Solid(pal::kInk));
  c.Fill(Circle({35.3f, 6.2f}, 1.1f), Solid(Rgb(150, 230, 255)));
  c.Fill(Circle({34.9f, 5.8f}, 0.4f), Solid(Rgb(255, 255, 255)));
  c.Fill(Circle({36.2f, 9.2f}, 0.5f), Solid(Rgb(180, 90, 80)), 0.8f);  // mouth
}

}  // namespace

// Returns four strips in the order right normal, left normal, right carry, left carry, the order
// MakeAllPictures appends and checks at positions 7 to 10.
std::vector<Picture> MakeFlyers() {
  std::vector<Picture> out;
  for (int carry = 0; carry < 2; ++carry) {
    // 360 wide holds six 60x40 frames, one per flutter step.
    Picture right = MakePicture(carry ? "FlyerRechtsCarry" : "FlyerRechtsNormal", 360, 40, 60, 40);
    SetKey(right, 0, 254, 0);
    for (int f = 0; f < 6; ++f) {
      Canvas c(60, 40, 4);
      DrawRider(c, f, carry != 0);
      // Frame f lands at x = f * 60; for example frame 5 covers columns 300 to 359.
      Put(right, c, f * 60, 0, Flatten{0.5f, true, pal::kInk});
    }
    out.push_back(right);
    // The left strip is derived from the finished right strip, so both always hold the same
    // frames.
    out.push_back(MirrorPatterns(right, carry ? "FlyerLinksCarry" : "FlyerLinksNormal"));
  }
  return out;
}

// broom indexes pal::kBroomAccent, and the callers pass 0, 1 and 2. The strip holds five 11x11
// frames, from faintest (k = 0) to newest (k = 4).
Picture MakeSparks(int broom, const std::string& name) {
  Picture p = MakePicture(name, 55, 11, 11, 11);
  // The key is black, the same value that dim pixels are set to below.
  SetKey(p, 0, 0, 0);
  const Col accent = pal::kBroomAccent[broom];
  for (int k = 0; k < 5; ++k) {
    // Glows are drawn over black and keep their own falloff; what is too dark to see is cut.
    Canvas c(11, 11, 4);
    // A black background means the resolved colour measures only the glow drawn on top.
    c.Fill(Box(0, 0, 11, 11), Solid(Rgb(0, 0, 0)));
    const Vec o{5.5f, 5.5f};
    const float s = float(k) / 4.f;          // 0 faintest .. 1 newest
    // The glow radius grows from 1.6 at k = 0 to 4.2 at k = 4, and the brightness from 0.5 to 1.
    const float glow = 1.6f + 2.6f * s;
    const float bright = 0.5f + 0.5f * s;
    c.Fill(Circle(o, glow), RadialPaint(o, glow, Ramp{{0.f, Shade(accent, bright)}, {1.f, Shade(accent, 0.15f)}}));
    // Only frames 2 to 4 get a cross of rays; at k = 2, s = 0.5 gives rays 3.9 long and 0.65
    // thick.
    if (k >= 2) {
      const float ray = 2.5f + 2.8f * s;
      c.Fill(Ellipse(o, ray, 0.55f + 0.2f * s), Solid(Lighten(accent, 0.5f * s)), bright);
      c.Fill(Ellipse(o, 0.55f + 0.2f * s, ray), Solid(Lighten(accent, 0.5f * s)), bright);
    }
    c.Fill(Circle(o, 0.7f + 0.8f * s), Solid(Lighten(accent, 0.45f + 0.4f * s)), bright);
    const std::vector<Canvas::Px> px = c.Resolve();
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 11; ++x) {
        const Canvas::Px& q = px[size_t(y) * 11 + size_t(x)];
        // The brightest channel decides visibility: a pixel (50, 30, 20) has lum 50, below 60, so
        // it becomes the key.
        const float lum = std::max({q.r, q.g, q.b});
        // Frame k writes columns k * 11 to k * 11 + 10 of the 55-wide strip.
        uint32_t& dst = p.pixels[size_t(y) * 55 + size_t(k * 11 + x)];
        // Visible pixels pass through AwayFromKey with the same black key the picture uses.
        dst = lum < 60 ? 0u : AwayFromKey(Pack({q.r, q.g, q.b}), 0, 0, 0);
      }
  }
  return p;
}

// Two 15x15 cells: the spiked ball at x 0 and the orb at x 15.
Picture MakeBalls() {
  Picture p = MakePicture("Balls", 30, 15, 15, 15);
  SetKey(p, 0, 254, 0);
  {
    // The rammer: a spiked iron ball with a glowing red slit.
    Canvas c(15, 15, 4);
    const Vec o{7.5f, 7.5f};
    for (int i = 0; i < 8; ++i) {
      // The half-step offset puts the eight spikes at 22.5, 67.5, ... degrees, so none points
      // straight along an axis.
      const float a = kTau * (float(i) + 0.5f) / 8.f;
      const Vec d{std::cos(a), std::sin(a)};
      const Vec n{-d.y, d.x};
      // Each tip lies 7.3 from the centre. The base sits at 4.5, spread 1.6 to each side along n,
      // which is inside the 5.9 body circle drawn afterwards, so that circle hides the base.
      const Shape spike = Polygon({{o.x + d.x * 7.3f, o.y + d.y * 7.3f},
                                   {o.x + d.x * 4.5f + n.x * 1.6f, o.y + d.y * 4.5f + n.y * 1.6f},
                                   {o.x + d.x * 4.5f - n.x * 1.6f, o.y + d.y * 4.5f - n.y * 1.6f}});
      c.Fill(Grow(spike, 0.4f), Solid(Rgb(20, 20, 30)));
      c.Fill(spike, Solid(Rgb(150, 156, 172)));
    }
    c.Fill(Circle(o, 5.9f), Solid(Rgb(20, 20, 30)));
    c.Fill(Circle(o, 5.3f), RadialPaint({o.x - 1.8f, o.y - 2}, 7.5f,
                                        Ramp{{0.f, Rgb(190, 196, 210)}, {0.4f, Rgb(96, 100, 116)}, {1.f, Rgb(34, 36, 48)}}));
    // A dark ellipse under a narrower bright one gives the glowing slit a dark rim.
    c.Fill(Ellipse({o.x, o.y + 1}, 3.4f, 1.0f), Solid(Rgb(60, 10, 10)));
    c.Fill(Ellipse({o.x, o.y + 1}, 2.7f, 0.55f), Solid(Rgb(255, 70, 40)));
    c.Fill(Circle({o.x - 2, o.y - 2.4f}, 1.0f), Solid(Rgb(240, 244, 255)), 0.8f);
    Put(p, c, 0, 0, Flatten{0.5f, true, Rgb(20, 20, 30)});
  }
  {
    Canvas c(15, 15, 4);
    DrawOrb(c, {7.5f, 7.5f}, 6.5f);
    Put(p, c, 15, 0, Flatten{0.5f, true, pal::kLeatherDark});
  }
  return p;
}

// Eight 40x20 frames of one wing beat on a black key.
Picture MakeGlint() {
  Picture p = MakePicture("Glint", 320, 20, 40, 20);
  SetKey(p, 0, 0, 0);
  for (int f = 0; f < 8; ++f) {
    Canvas c(40, 20, 4);
    // f = 0 gives beat 1, f = 2 about 0, and f = 4 gives -1, so the strip covers one full up-down
    // cycle.
    const float beat = std::cos(kTau * float(f) / 8.f);  // 1 wings up .. -1 wings down
    const float lift = 0.75f * beat;                     // radians above the horizontal
    // reach is 0.82 at both ends of the beat and 1 halfway between them.
    const float reach = 1.f - 0.18f * std::fabs(beat);  // wings seen edge-on at the ends of the beat look shorter
    const Vec o{20, 11};
    // side -1 and then 1 mirror the wing by flipping dir.x, with each shoulder 2.5 to the left or
    // right of the centre.
    for (int side = -1; side <= 1; side += 2) {
      const Vec sh{o.x + 2.5f * float(side), o.y - 1};
      // Feathers go from k = 2 (base length 8.1) to k = 0 (12.5), so the longest feather is
      // painted last, over the shorter ones.
      for (int k = 2; k >= 0; --k) {
        // Feather k = 0 sits 0.32 rad above lift and k = 2 sits 0.32 rad below it; when beat is
        // not positive the spread narrows to 0.192 rad.
        const float a = lift - 0.32f * float(k - 1) * (beat > 0 ? 1.f : 0.6f);
        const float len = (12.5f - 2.2f * float(k)) * reach;
        // The y part uses -sin because canvas y grows downward, so a positive angle raises the
        // feather.
        const Vec dir{std::cos(a) * float(side), -std::sin(a)};
        const Vec mid{sh.x + dir.x * len * 0.5f, sh.y + dir.y * len * 0.5f};
        const float ang = std::atan2(dir.y, dir.x);
        // The ellipse is centred halfway along the feather, with half-length len / 2 and rotated
        // to its direction, so it spans from the shoulder to the tip.
        const Shape feather = Ellipse(mid, len * 0.5f, 1.9f - 0.25f * float(k), ang);
        c.Fill(Grow(feather, 0.6f), Solid(Rgb(70, 70, 110)));
        c.Fill(feather, Linear(sh, {sh.x + dir.x * len, sh.y + dir.y * len},
                               Ramp{{0.f, Rgb(255, 255, 255)}, {1.f, Rgb(196, 210, 240)}}));
      }
    }
    // The body is drawn after both wings, so it covers the feather roots at the shoulders.
    c.Fill(Circle(o, 4.9f), Solid(pal::kInk));
    c.Fill(Circle(o, 4.2f), RadialPaint({o.x - 1.4f, o.y - 1.6f}, 6, Ramp{{0.f, Rgb(255, 252, 214)}, {0.35f, pal::kGold}, {1.f, pal::kGoldDark}}));
    c.Fill(Circle({o.x - 1.5f, o.y - 1.7f}, 1.1f), Solid(Rgb(255, 255, 255)), 0.9f);
    Put(p, c, f * 40, 0, Flatten{0.5f, true, pal::kInk});
  }
  return p;
}

// Three 200x100 boards stacked in one sheet, with board b at y = b * 100.
Picture MakeBroomboards() {
  static const char* const kNames[3] = {"Windläufer", "Sturmpfeil", "Blitzbesen"};
  static const char* const kTaglines[3] = {"ausgewogen", "am schnellsten, gleitet weit", "wendig, bremst sofort"};
  Picture p = MakePicture("Broomboards", 200, 300, 200, 100);
  SetKey(p, 0, 0, 0);
  for (int b = 0; b < 3; ++b) {
    const Col accent = pal::kBroomAccent[b];
    Canvas c(200, 100, 3);
    c.Fill(Box(2, 2, 198, 98, 14), Solid(pal::kInk));
    c.Fill(Box(4, 4, 196, 96, 12), Solid(accent));
    c.Fill(Box(6.5f, 6.5f, 193.5f, 93.5f, 10), Vertical(6, 94, Ramp{{0.f, Rgb(44, 40, 92)}, {1.f, Rgb(18, 18, 46)}}));
    c.Fill(Box(10, 9, 190, 22, 7), Solid(Rgb(255, 255, 255)), 0.08f);
    // The broom, with a short trail of its own sparks.
    Rng rng{uint32_t(300 + b)};
    for (int i = 0; i < 10; ++i) {
      // Sparks step 2.6 to the right, and their radius grows from 0.9 at i = 0 to 2.34 at i = 9,
      // so the trail swells toward the broom tail at x 30.
      const Vec s{12 + 2.6f * float(i) + rng.Uniform(-1.5f, 1.5f), 44 + rng.Uniform(-8, 6)};
      const float r = 0.9f + 0.16f * float(i);
      c.Fill(Ellipse(s, r * 3.2f, r * 0.5f), Solid(Lighten(accent, 0.4f)), 0.9f);
      c.Fill(Ellipse(s, r * 0.5f, r * 3.2f), Solid(Lighten(accent, 0.4f)), 0.9f);
      c.Fill(Circle(s, r), Solid(Lighten(accent, 0.7f)));
    }
    // Board 0 keeps the default BroomLook, and only boards 1 and 2 override it.
    BroomLook look;
    if (b == 1) {  // long and slim, dark wood: built for top speed
      look.bristle = 0.36f, look.fan = 3.4f, look.woodLight = Rgb(150, 104, 96), look.woodDark = Rgb(64, 36, 40), look.bands = 3;
    } else if (b == 2) {  // short with a wide fan, pale birch: quick to start and stop
      look.bristle = 0.27f, look.fan = 5.8f, look.woodLight = Rgb(238, 214, 170), look.woodDark = Rgb(160, 122, 80), look.bolt = true;
    }
    DrawBroom(c, {30, 42}, {180, 26}, 2.4f, accent, 0.f, look);
    Lettering name;
    name.px = 30;
    name.outlineWidth = 2.f;
    name.shadowDx = 2, name.shadowDy = 2;
    name.fill = Ramp{{0.f, Lighten(accent, 0.75f)}, {0.5f, Lighten(accent, 0.2f)}, {1.f, Shade(accent, 0.75f)}};
    // A limit of 176 keeps the name inside the inner panel, which spans 6.5 to 193.5.
    name.maxWidth = 176;
    // DrawLettering centres the text on x 100, the middle of the 200-wide board.
    DrawLettering(c, kNames[b], 100, 52, name);
    Lettering tag;
    tag.font = "Sans-Bold";
    tag.px = 12;
    tag.outlineWidth = 1.2f;
    // Zero shadow alpha and zero bevel make DrawLettering skip both extra passes for the tagline.
    tag.shadowAlpha = 0;
    tag.bevel = 0;
    tag.fill = Ramp{{0.f, Rgb(232, 232, 246)}, {1.f, Rgb(190, 196, 224)}};
    DrawLettering(c, kTaglines[b], 100, 81, tag);
    Put(p, c, 0, b * 100, Flatten{0.5f, true, pal::kInk});
  }
  return p;
}

}  // namespace gen::art
