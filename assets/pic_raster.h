// A small raster toolkit for drawing the game's pictures: anti-aliased shapes given as signed
// distance functions, gradients, deterministic noise, text masks through SDL2_ttf, and the final
// step that turns a drawing into a keyed picture without fringes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets.h"

namespace gen::art {

// A colour with channels 0..255 (floats, so that gradients stay smooth until the end).
struct Col {
  float r = 0, g = 0, b = 0;
};
inline Col Rgb(int r, int g, int b) { return {float(r), float(g), float(b)}; }
Col Mix(Col a, Col b, float t);
Col Shade(Col a, float k);     // multiplies every channel by k
Col Lighten(Col a, float t);   // mixes toward white by t

struct Vec {
  float x = 0, y = 0;
};

// A multi-stop colour ramp, evaluated for t in 0..1 (clamped).
class Ramp {
 public:
  Ramp(std::initializer_list<std::pair<float, Col>> stops) : stops_(stops) {}
  Col At(float t) const;

 private:
  std::vector<std::pair<float, Col>> stops_;
};

using Paint = std::function<Col(float x, float y)>;
Paint Solid(Col c);
Paint Vertical(float y0, float y1, const Ramp& ramp);  // ramp from y0 (t=0) to y1 (t=1)
Paint Linear(Vec p0, Vec p1, const Ramp& ramp);
Paint RadialPaint(Vec c, float radius, const Ramp& ramp);

// A shape: a signed distance (negative inside, in picture pixels) and a bounding box.
struct Shape {
  std::function<float(float, float)> d;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Shape Circle(Vec c, float r);
Shape Ellipse(Vec c, float rx, float ry, float angle = 0);  // angle in radians
Shape Capsule(Vec a, Vec b, float r);                       // a thick line with round ends
Shape TaperedCapsule(Vec a, Vec b, float ra, float rb);     // radius changes from ra to rb
Shape Box(float x0, float y0, float x1, float y1, float radius = 0);
Shape Polygon(const std::vector<Vec>& pts);
Shape EllipseRing(Vec c, float rx, float ry, float thickness);
Shape Union(const Shape& a, const Shape& b);
Shape Subtract(const Shape& a, const Shape& b);
Shape Intersect(const Shape& a, const Shape& b);
Shape Grow(const Shape& a, float by);  // outline: the shape grown by `by` pixels

// Deterministic noise (no clock, no global state). period > 0 makes x wrap every `period`
// lattice cells, so that textures tile.
float Hash01(int x, int y, int seed);
float ValueNoise(float x, float y, int seed, int period = 0);
// Fractal noise in 0..1; when tilePx > 0 the result repeats every tilePx pixels in x.
float Fbm(float x, float y, float cellPx, int octaves, int seed, int tilePx = 0);

// A fixed-seed generator for placing things (stars, flowers, blades).
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
  uint32_t Next();
  float Uniform(float lo, float hi);
  int Int(int lo, int hi);  // lo..hi inclusive

 private:
  uint32_t s_;
};

// A coverage mask in internal (supersampled) pixels.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  float At(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.f : a[size_t(y) * size_t(w) + size_t(x)]; }
};
// Renders text with a Liberation font ("Sans-Bold", "Serif-BoldItalic", ...) at pixel size px.
// When ascent is given it receives the baseline's row in the mask.
Mask TextMask(const std::string& font, int px, const std::string& utf8, int* ascent = nullptr);
Mask Dilate(const Mask& m, float radius);  // grows by radius, padding the mask by ceil(radius)
Mask Blur(const Mask& m, int radius);      // two box passes, padding by 2*radius
Mask Crop(const Mask& m);                  // tight box around the ink
Mask Resample(const Mask& m, int nw, int nh);  // area-weighted resize

// A premultiplied RGBA drawing surface. Coordinates given to drawing calls are picture pixels;
// internally the canvas may be supersampled by `ss`.
class Canvas {
 public:
  Canvas(int w, int h, int ss = 1);
  int Width() const { return w_; }
  int Height() const { return h_; }
  int Ss() const { return ss_; }

  void Fill(const Shape& s, const Paint& p, float alpha = 1.f);
  // Blends a straight colour with alpha at every internal pixel of the box: fn returns the alpha.
  void Apply(float x0, float y0, float x1, float y1, const std::function<float(float, float, Col&)>& fn);
  // Draws a mask whose top-left internal pixel lands at picture position (x, y).
  void DrawMask(const Mask& m, float x, float y, const Paint& p, float alpha = 1.f);
  void Clear();
  // Pastes another canvas of the same supersampling at picture offset (dx, dy), over this one.
  void Paste(const Canvas& src, int dx, int dy, bool mirror = false);

  // Result at picture resolution (box-filtered), premultiplied.
  struct Px {
    float r, g, b, a;
  };
  std::vector<Px> Resolve() const;

 private:
  void BlendInternal(int ix, int iy, Col c, float a);
  int w_, h_, ss_, iw_, ih_;
  std::vector<Px> px_;
};

// How transparent edges become opaque pixels in a keyed picture.
struct Flatten {
  float threshold = 0.5f;  // pixels with less coverage become the key
  bool hasMatte = true;    // blend edges toward the matte (a dark outline colour) ...
  Col matte{};             // ... or, when false, keep the colour as it is (glows, sparks)
};

Picture MakePicture(const std::string& name, int w, int h, int pw, int ph);
void SetKey(Picture& p, uint8_t r, uint8_t g, uint8_t b);
// Writes the canvas into the picture at (dx, dy). Opaque pictures take the colour over black;
// keyed pictures get the key where the coverage is below the threshold.
void Put(Picture& pic, const Canvas& c, int dx, int dy, const Flatten& f = {});

// Whether a colour lands on the key once reduced to the 16-bit display format (5-6-5 bits).
bool SameIn565(uint32_t c, uint8_t kr, uint8_t kg, uint8_t kb);
// Moves a visible colour off the key by the smallest step that keeps it looking the same.
uint32_t AwayFromKey(uint32_t c, uint8_t kr, uint8_t kg, uint8_t kb);

inline uint32_t Pack(Col c) {
  auto ch = [](float v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5f)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}
inline Col Unpack(uint32_t v) { return Rgb(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)); }

// Mirrors every pattern of a picture left to right, in place of its cell.
Picture MirrorPatterns(const Picture& src, const std::string& name);

}  // namespace gen::art
