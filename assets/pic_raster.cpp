// The raster toolkit behind every picture of the game.
#include "pic_raster.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gen::art {

// Per-channel linear interpolation from a (t = 0) to b (t = 1). t is not clamped, so t outside
// 0..1 extrapolates; mixing 0 and 200 at t = 0.25 gives 50.
Col Mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// Scales every channel by k, so k below 1 darkens; nothing here clamps the result.
Col Shade(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// Mixes toward white, so t = 1 gives pure white and t = 0 leaves the colour unchanged.
Col Lighten(Col a, float t) { return Mix(a, Rgb(255, 255, 255), t); }

Col Ramp::At(float t) const {
  // An empty ramp yields a default-constructed colour.
  if (stops_.empty()) return {};
  if (t <= stops_.front().first) return stops_.front().second;
  for (size_t i = 1; i < stops_.size(); ++i) {
    if (t <= stops_[i].first) {
      const float span = stops_[i].first - stops_[i - 1].first;
      const float u = span > 0 ? (t - stops_[i - 1].first) / span : 1.f;
      return Mix(stops_[i - 1].second, stops_[i].second, u);
    }
  }
  return stops_.back().second;
}

Paint Solid(Col c) {
  return [c](float, float) { return c; };
}
// Maps y0 to ramp position 0 and y1 to 1. Rows outside that band take the ramp's end colours. The
// ramp is captured by value, so the caller's ramp may go away after this returns.
Paint Vertical(float y0, float y1, const Ramp& ramp) {
  return [=](float, float y) { return ramp.At((y - y0) / (y1 - y0)); };
}
// Projects the point onto p0→p1 and divides by the squared length, so p0 maps to 0 and p1 to 1.
// The colour is constant along lines perpendicular to that axis.
Paint Linear(Vec p0, Vec p1, const Ramp& ramp) {
  const float dx = p1.x - p0.x, dy = p1.y - p0.y, len2 = dx * dx + dy * dy;
  return [=](float x, float y) { return ramp.At(((x - p0.x) * dx + (y - p0.y) * dy) / len2); };
}
// The ramp position is the distance from c divided by radius, so the rim of the radius sits at
// position 1.
Paint RadialPaint(Vec c, float radius, const Ramp& ramp) {
  return [=](float x, float y) { return ramp.At(std::hypot(x - c.x, y - c.y) / radius); };
}

// --- shapes

Shape Circle(Vec c, float r) {
  // Shapes are signed distances in picture pixels, negative inside. Each carries a bounding box
  // that Fill uses to limit its scan.
  return {[=](float x, float y) { return std::hypot(x - c.x, y - c.y) - r; }, c.x - r, c.y - r, c.x + r, c.y + r};
}

// Approximates the signed distance to an axis-aligned ellipse: k0 is the normalised radius (1 on
// the outline), and k1 is the gradient length used to scale it. For a circle of radius r at
// distance d, this gives (d/r)(d/r - 1)/(d/r²) = d - r exactly. At the centre the gradient
// vanishes, so it returns minus the smaller radius.
static float EllipseDist(float px, float py, float rx, float ry) {
  const float k0 = std::hypot(px / rx, py / ry);
  const float k1 = std::hypot(px / (rx * rx), py / (ry * ry));
  if (k1 < 1e-6f) return -std::min(rx, ry);
  return k0 * (k0 - 1.f) / k1;
}

// Rotates the point by -angle into the ellipse's own frame. The box is a square of the larger
// radius, so it covers every rotation.
Shape Ellipse(Vec c, float rx, float ry, float angle) {
  const float ca = std::cos(angle), sa = std::sin(angle);
  const float ext = std::max(rx, ry);
  return {[=](float x, float y) {
            const float dx = x - c.x, dy = y - c.y;
            return EllipseDist(dx * ca + dy * sa, -dx * sa + dy * ca, rx, ry);
          },
          c.x - ext, c.y - ext, c.x + ext, c.y + ext};
}

Shape Capsule(Vec a, Vec b, float r) { return TaperedCapsule(a, b, r, r); }

// h is the point's position along a→b, clamped to the segment. The radius is interpolated from ra
// to rb by h. The floor on l2 keeps a == b from dividing by zero; the shape then acts as a circle.
Shape TaperedCapsule(Vec a, Vec b, float ra, float rb) {
  const float bx = b.x - a.x, by = b.y - a.y, l2 = std::max(bx * bx + by * by, 1e-6f);
  const float m = std::max(ra, rb);
  return {[=](float x, float y) {
            float h = ((x - a.x) * bx + (y - a.y) * by) / l2;
            h = std::clamp(h, 0.f, 1.f);
            return std::hypot(x - a.x - bx * h, y - a.y - by * h) - (ra + (rb - ra) * h);
          },
          std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m, std::max(a.y, b.y) + m};
}

// Rounded rectangle: the box is shrunk by radius, and its distance is rounded out again. With
// radius 0 on a box from 0 to 10, the centre (5,5) gives qx = qy = -5 and a distance of -5.
Shape Box(float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  return {[=](float x, float y) {
            const float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
            return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - radius;
          },
          x0, y0, x1, y1};
}

// The bounds come from the vertices. The distance is the smallest distance to any edge, and the
// sign flips at each edge crossing of the horizontal line through the point. An odd count leaves s
// = -1, meaning inside.
Shape Polygon(const std::vector<Vec>& pts) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Vec& p : pts) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {[pts](float x, float y) {
            const size_t n = pts.size();
            float d = (x - pts[0].x) * (x - pts[0].x) + (y - pts[0].y) * (y - pts[0].y);
            float s = 1.f;
            for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
              const float ex = pts[j].x - pts[i].x, ey = pts[j].y - pts[i].y;
              const float wx = x - pts[i].x, wy = y - pts[i].y;
              const float h = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-9f), 0.f, 1.f);
              const float bx = wx - ex * h, by = wy - ey * h;
              d = std::min(d, bx * bx + by * by);
              // c1 and c2 say the edge spans row y; c3 says on which side of the edge the point
              // lies. Only a matching combination counts as a crossing.
              const bool c1 = y >= pts[i].y, c2 = y < pts[j].y, c3 = ex * wy > ey * wx;
              if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
            }
            return s * std::sqrt(d);
          },
          x0, y0, x1, y1};
}

// The absolute ellipse distance minus half the thickness gives a band centred on the outline.
Shape EllipseRing(Vec c, float rx, float ry, float thickness) {
  const float h = thickness / 2;
  return {[=](float x, float y) { return std::fabs(EllipseDist(x - c.x, y - c.y, rx, ry)) - h; }, c.x - rx - h,
          c.y - ry - h, c.x + rx + h, c.y + ry + h};
}

Shape Union(const Shape& a, const Shape& b) {
  return {[a, b](float x, float y) { return std::min(a.d(x, y), b.d(x, y)); }, std::min(a.x0, b.x0),
          std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// The result never exceeds a's distance, so a's box still bounds it.
Shape Subtract(const Shape& a, const Shape& b) {
  return {[a, b](float x, float y) { return std::max(a.d(x, y), -b.d(x, y)); }, a.x0, a.y0, a.x1, a.y1};
}
Shape Intersect(const Shape& a, const Shape& b) {
  return {[a, b](float x, float y) { return std::max(a.d(x, y), b.d(x, y)); }, std::max(a.x0, b.x0),
          std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// A negative amount shrinks the shape; the icon uses this to inset its tile.
Shape Grow(const Shape& a, float by) {
  return {[a, by](float x, float y) { return a.d(x, y) - by; }, a.x0 - by, a.y0 - by, a.x1 + by, a.y1 + by};
}

// --- noise

float Hash01(int x, int y, int seed) {
  // Mixes the three integers by multiplication and xor-shifts, then keeps 24 bits divided by 2^24.
  // The same inputs always give the same value in [0,1).
  uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xFFFFFF) / float(0x1000000);
}

// A period of zero or less means no wrapping. Otherwise the result is made non-negative: Wrap(-1,
// 4) = 3.
static int Wrap(int v, int period) {
  if (period <= 0) return v;
  const int m = v % period;
  return m < 0 ? m + period : m;
}

// Bilinear blend of the hashed values at the four lattice corners, eased with smoothstep. Only x
// is wrapped, so the noise repeats horizontally only.
float ValueNoise(float x, float y, int seed, int period) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  const float a = Hash01(x0, iy, seed), b = Hash01(x1, iy, seed);
  const float c = Hash01(x0, iy + 1, seed), d = Hash01(x1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// cellPx is the lattice spacing in pixels. With tilePx > 0, the period is rounded to a whole
// number of cells so the noise tiles exactly. For example, tilePx 256 and cellPx 60 give period 4
// and cells of 64 pixels. Each octave doubles the frequency and the period, halves the weight and
// shifts the seed. Dividing by the summed weights keeps the result in [0,1).
float Fbm(float x, float y, float cellPx, int octaves, int seed, int tilePx) {
  int period = 0;
  float scale = 1.f / cellPx;
  if (tilePx > 0) {
    period = std::max(1, int(std::lround(float(tilePx) / cellPx)));
    scale = float(period) / float(tilePx);
  }
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(x * scale, y * scale, seed + o * 101, period);
    norm += amp;
    amp *= 0.5f;
    scale *= 2;
    period *= 2;
  }
  return sum / norm;
}

// One xorshift step on the 32-bit state.
uint32_t Rng::Next() {
  s_ ^= s_ << 13;
  s_ ^= s_ >> 17;
  s_ ^= s_ << 5;
  return s_;
}
// 24 bits of the next value give a result in [lo, hi).
float Rng::Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() & 0xFFFFFF) / float(0x1000000); }
// Both ends are inclusive: the modulus is the size of the range.
int Rng::Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }

// --- masks

static TTF_Font* OpenFont(const std::string& name, int px) {
  // The font library is initialised once, on the first call. A failure here, or in opening the
  // font, ends the program. Every call opens a new font that the caller must close.
  static bool ready = false;
  if (!ready) {
    if (TTF_Init() != 0) {
      std::fprintf(stderr, "picture art: TTF_Init failed: %s\n", TTF_GetError());
      std::abort();
    }
    ready = true;
  }
  const std::string path = "/usr/share/fonts/truetype/liberation/Liberation" + name + ".ttf";
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) {
    std::fprintf(stderr, "picture art: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
    std::abort();
  }
  return f;
}

// Renders white text with blended edges and keeps only its alpha, as 0..1 floats. The mask is the
// size of the rendered line, not the ink; Crop trims it. ascent is written only when a pointer is
// given.
Mask TextMask(const std::string& font, int px, const std::string& utf8, int* ascent) {
  TTF_Font* f = OpenFont(font, px);
  if (ascent) *ascent = TTF_FontAscent(f);
  SDL_Surface* s = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) {
    std::fprintf(stderr, "picture art: cannot render \"%s\": %s\n", utf8.c_str(), TTF_GetError());
    std::abort();
  }
  // Converting to ARGB8888 puts alpha in the top byte, which the loop below reads with >> 24.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  Mask m;
  m.w = conv->w;
  m.h = conv->h;
  m.a.resize(size_t(m.w) * size_t(m.h));
  SDL_LockSurface(conv);
  for (int y = 0; y < m.h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
    for (int x = 0; x < m.w; ++x) m.a[size_t(y) * size_t(m.w) + size_t(x)] = float(row[x] >> 24) / 255.f;
  }
  SDL_UnlockSurface(conv);
  SDL_FreeSurface(conv);
  TTF_CloseFont(f);
  return m;
}

// Grey dilation: each output pixel takes the strongest neighbour within radius. Tap weights fall
// from 1 to 0 over the last pixel, which softens the edge. The output grows by p on each side. For
// radius 5.4, p = 7, so the mask is 14 wider, and the font code offsets by half that difference.
Mask Dilate(const Mask& m, float radius) {
  const int p = int(std::ceil(radius)) + 1;
  Mask o;
  o.w = m.w + 2 * p;
  o.h = m.h + 2 * p;
  o.a.assign(size_t(o.w) * size_t(o.h), 0.f);
  std::vector<std::pair<std::pair<int, int>, float>> taps;
  for (int dy = -p; dy <= p; ++dy)
    for (int dx = -p; dx <= p; ++dx) {
      const float w = std::clamp(radius + 0.5f - std::hypot(float(dx), float(dy)), 0.f, 1.f);
      if (w > 0) taps.push_back({{dx, dy}, w});
    }
  for (int y = 0; y < o.h; ++y)
    for (int x = 0; x < o.w; ++x) {
      float best = 0;
      for (const auto& t : taps) {
        const float v = m.At(x - p + t.first.first, y - p + t.first.second) * t.second;
        if (v > best) best = v;
      }
      o.a[size_t(y) * size_t(o.w) + size_t(x)] = best;
    }
  return o;
}

// The mask is padded by twice the radius on each side so the spread stays inside it. Each pass is
// a horizontal box blur followed by a vertical one, and two passes smooth the box shape. The
// vertical step skips rows outside the mask.
Mask Blur(const Mask& m, int radius) {
  const int p = 2 * radius;
  Mask o;
  o.w = m.w + 2 * p;
  o.h = m.h + 2 * p;
  o.a.assign(size_t(o.w) * size_t(o.h), 0.f);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) o.a[size_t(y + p) * size_t(o.w) + size_t(x + p)] = m.a[size_t(y) * size_t(m.w) + size_t(x)];
  std::vector<float> tmp(o.a.size());
  for (int pass = 0; pass < 2; ++pass) {
    const float n = float(2 * radius + 1);
    for (int y = 0; y < o.h; ++y)
      for (int x = 0; x < o.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) s += o.At(x + k, y);
        tmp[size_t(y) * size_t(o.w) + size_t(x)] = s / n;
      }
    for (int y = 0; y < o.h; ++y)
      for (int x = 0; x < o.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int yy = y + k;
          if (yy >= 0 && yy < o.h) s += tmp[size_t(yy) * size_t(o.w) + size_t(x)];
        }
        o.a[size_t(y) * size_t(o.w) + size_t(x)] = s / n;
      }
  }
  return o;
}

// Trims to the pixels above 0.01. A mask with no such pixel yields a default-constructed Mask.
Mask Crop(const Mask& m) {
  int x0 = m.w, y0 = m.h, x1 = -1, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.At(x, y) > 0.01f) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  Mask o;
  if (x1 < 0) return o;
  o.w = x1 - x0 + 1;
  o.h = y1 - y0 + 1;
  o.a.resize(size_t(o.w) * size_t(o.h));
  for (int y = 0; y < o.h; ++y)
    for (int x = 0; x < o.w; ++x) o.a[size_t(y) * size_t(o.w) + size_t(x)] = m.At(x + x0, y + y0);
  return o;
}

// Area-weighted 1-D resampling of n source samples into nn samples.
static std::vector<std::vector<std::pair<int, float>>> AreaWeights(int n, int nn) {
  std::vector<std::vector<std::pair<int, float>>> w(static_cast<size_t>(nn));
  // Each output sample covers step source samples. Every overlapping source is weighted by its
  // overlap divided by step, so the weights sum to 1. For n = 5 and nn = 2 (step 2.5), output 1
  // covers [2.5, 5): source 2 gets 0.2, and sources 3 and 4 get 0.4 each.
  const float step = float(n) / float(nn);
  for (int i = 0; i < nn; ++i) {
    const float a = float(i) * step, b = a + step;
    for (int s = int(std::floor(a)); s < int(std::ceil(b)) && s < n; ++s) {
      const float ov = std::min(b, float(s + 1)) - std::max(a, float(s));
      if (ov > 0) w[size_t(i)].push_back({s, ov / step});
    }
  }
  return w;
}

// Separable: columns are resampled into tmp first, then rows. The result is capped at 1.
Mask Resample(const Mask& m, int nw, int nh) {
  const auto wx = AreaWeights(m.w, nw), wy = AreaWeights(m.h, nh);
  std::vector<float> tmp(size_t(nw) * size_t(m.h));
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < nw; ++x) {
      float s = 0;
      for (const auto& t : wx[size_t(x)]) s += m.At(t.first, y) * t.second;
      tmp[size_t(y) * size_t(nw) + size_t(x)] = s;
    }
  Mask o;
  o.w = nw;
  o.h = nh;
  o.a.assign(size_t(nw) * size_t(nh), 0.f);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      float s = 0;
      for (const auto& t : wy[size_t(y)]) s += tmp[size_t(t.first) * size_t(nw) + size_t(x)] * t.second;
      o.a[size_t(y) * size_t(nw) + size_t(x)] = std::min(s, 1.f);
    }
  return o;
}

// --- canvas

Canvas::Canvas(int w, int h, int ss) : w_(w), h_(h), ss_(ss), iw_(w * ss), ih_(h * ss) {
  // Works on a grid ss times finer in each direction, holding premultiplied colour and alpha, all
  // starting at zero.
  px_.assign(size_t(iw_) * size_t(ih_), Px{0, 0, 0, 0});
}

void Canvas::Clear() { std::fill(px_.begin(), px_.end(), Px{0, 0, 0, 0}); }

// Source-over blend of colour c at coverage a into premultiplied storage. Points outside the grid
// and zero coverage are ignored.
void Canvas::BlendInternal(int ix, int iy, Col c, float a) {
  if (ix < 0 || iy < 0 || ix >= iw_ || iy >= ih_ || a <= 0) return;
  a = std::min(a, 1.f);
  Px& p = px_[size_t(iy) * size_t(iw_) + size_t(ix)];
  p.r = c.r * a + p.r * (1 - a);
  p.g = c.g * a + p.g * (1 - a);
  p.b = c.b * a + p.b * (1 - a);
  p.a = a + p.a * (1 - a);
}

// Scans the shape's box widened by one picture pixel. Coverage is 0.5 minus the distance in
// subpixels, so a subpixel centred on the edge gets half. With ss 4, a point 0.1 pixel outside
// gets 0.1.
void Canvas::Fill(const Shape& s, const Paint& paint, float alpha) {
  const float inv = 1.f / float(ss_);
  const int ix0 = std::max(0, int(std::floor((s.x0 - 1) * float(ss_))));
  const int iy0 = std::max(0, int(std::floor((s.y0 - 1) * float(ss_))));
  const int ix1 = std::min(iw_ - 1, int(std::ceil((s.x1 + 1) * float(ss_))));
  const int iy1 = std::min(ih_ - 1, int(std::ceil((s.y1 + 1) * float(ss_))));
  for (int iy = iy0; iy <= iy1; ++iy)
    for (int ix = ix0; ix <= ix1; ++ix) {
      const float x = (float(ix) + 0.5f) * inv, y = (float(iy) + 0.5f) * inv;
      const float cov = std::clamp(0.5f - s.d(x, y) * float(ss_), 0.f, 1.f);
      if (cov > 0) BlendInternal(ix, iy, paint(x, y), cov * alpha);
    }
}

// fn writes the colour and returns its alpha for each subpixel centre. Unlike Fill, the box gets
// no margin.
void Canvas::Apply(float x0, float y0, float x1, float y1, const std::function<float(float, float, Col&)>& fn) {
  const float inv = 1.f / float(ss_);
  const int ix0 = std::max(0, int(std::floor(x0 * float(ss_))));
  const int iy0 = std::max(0, int(std::floor(y0 * float(ss_))));
  const int ix1 = std::min(iw_ - 1, int(std::ceil(x1 * float(ss_))));
  const int iy1 = std::min(ih_ - 1, int(std::ceil(y1 * float(ss_))));
  for (int iy = iy0; iy <= iy1; ++iy)
    for (int ix = ix0; ix <= ix1; ++ix) {
      Col c;
      const float a = fn((float(ix) + 0.5f) * inv, (float(iy) + 0.5f) * inv, c);
      BlendInternal(ix, iy, c, a);
    }
}

// One mask element per subpixel, not per picture pixel, placed at the rounded subpixel position.
// This is why the font code builds its masks at w * kSs. paint is evaluated in picture
// coordinates.
void Canvas::DrawMask(const Mask& m, float x, float y, const Paint& paint, float alpha) {
  const int ox = int(std::lround(x * float(ss_))), oy = int(std::lround(y * float(ss_)));
  const float inv = 1.f / float(ss_);
  for (int my = 0; my < m.h; ++my)
    for (int mx = 0; mx < m.w; ++mx) {
      const float a = m.a[size_t(my) * size_t(m.w) + size_t(mx)];
      if (a <= 0) continue;
      const int ix = ox + mx, iy = oy + my;
      BlendInternal(ix, iy, paint((float(ix) + 0.5f) * inv, (float(iy) + 0.5f) * inv), a * alpha);
    }
}

// Premultiplied source-over of another canvas's subpixels, offset by dx and dy picture pixels.
// mirror reads each source row right to left.
void Canvas::Paste(const Canvas& src, int dx, int dy, bool mirror) {
  for (int y = 0; y < src.ih_; ++y)
    for (int x = 0; x < src.iw_; ++x) {
      const Px& s = src.px_[size_t(y) * size_t(src.iw_) + size_t(mirror ? src.iw_ - 1 - x : x)];
      if (s.a <= 0) continue;
      const int ix = x + dx * ss_, iy = y + dy * ss_;
      if (ix < 0 || iy < 0 || ix >= iw_ || iy >= ih_) continue;
      Px& d = px_[size_t(iy) * size_t(iw_) + size_t(ix)];
      d.r = s.r + d.r * (1 - s.a);
      d.g = s.g + d.g * (1 - s.a);
      d.b = s.b + d.b * (1 - s.a);
      d.a = s.a + d.a * (1 - s.a);
    }
}

// Averages each ss×ss block; the output stays premultiplied.
std::vector<Canvas::Px> Canvas::Resolve() const {
  std::vector<Px> out(size_t(w_) * size_t(h_), Px{0, 0, 0, 0});
  const float n = float(ss_ * ss_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      Px s{0, 0, 0, 0};
      for (int sy = 0; sy < ss_; ++sy)
        for (int sx = 0; sx < ss_; ++sx) {
          const Px& p = px_[size_t(y * ss_ + sy) * size_t(iw_) + size_t(x * ss_ + sx)];
          s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
        }
      out[size_t(y) * size_t(w_) + size_t(x)] = Px{s.r / n, s.g / n, s.b / n, s.a / n};
    }
  return out;
}

// --- pictures

Picture MakePicture(const std::string& name, int w, int h, int pw, int ph) {
  // Pixels start as packed 0. pw and ph record the size of one pattern cell.
  Picture p;
  p.name = name;
  p.width = w;
  p.height = h;
  p.patternWidth = pw;
  p.patternHeight = ph;
  p.pixels.assign(size_t(w) * size_t(h), 0u);
  return p;
}

// Fills the whole picture with the key, so anything Put never covers reads as transparent.
void SetKey(Picture& p, uint8_t r, uint8_t g, uint8_t b) {
  p.transparent = true;
  p.keyR = r, p.keyG = g, p.keyB = b;
  std::fill(p.pixels.begin(), p.pixels.end(), (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
}

// True when c and the key share their top 5/6/5 bits, that is, when they become the same 16-bit
// colour. Against a black key, (5,3,7) collapses to black.
bool SameIn565(uint32_t c, uint8_t kr, uint8_t kg, uint8_t kb) {
  return (((c >> 16) & 255) >> 3) == uint32_t(kr >> 3) && (((c >> 8) & 255) >> 2) == uint32_t(kg >> 2) &&
         ((c & 255) >> 3) == uint32_t(kb >> 3);
}

// Moves the single channel that needs the smallest step just outside its 16-bit bucket. For
// (5,3,7) against black: red needs +3, green +1, and blue +1, which does not beat green. So the
// result is (5,4,7), whose green bucket differs.
uint32_t AwayFromKey(uint32_t c, uint8_t kr, uint8_t kg, uint8_t kb) {
  if (!SameIn565(c, kr, kg, kb)) return c;
  // Each channel's 16-bit bucket; step just outside it on the nearer side.
  int ch[3] = {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
  const int shift[3] = {3, 2, 3};
  int bestCh = 0, bestVal = 0, bestDelta = 1 << 30;
  for (int i = 0; i < 3; ++i) {
    const int lo = (ch[i] >> shift[i]) << shift[i], hi = lo + (1 << shift[i]) - 1;
    if (lo - 1 >= 0 && ch[i] - (lo - 1) < bestDelta) bestDelta = ch[i] - (lo - 1), bestCh = i, bestVal = lo - 1;
    if (hi + 1 <= 255 && (hi + 1) - ch[i] < bestDelta) bestDelta = (hi + 1) - ch[i], bestCh = i, bestVal = hi + 1;
  }
  ch[bestCh] = bestVal;
  return (uint32_t(ch[0]) << 16) | (uint32_t(ch[1]) << 8) | uint32_t(ch[2]);
}

// The canvas is resolved and clipped to the picture. An opaque picture packs the premultiplied
// colour directly.
void Put(Picture& pic, const Canvas& c, int dx, int dy, const Flatten& f) {
  const std::vector<Canvas::Px> px = c.Resolve();
  const uint32_t key = (uint32_t(pic.keyR) << 16) | (uint32_t(pic.keyG) << 8) | pic.keyB;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const int tx = x + dx, ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= pic.width || ty >= pic.height) continue;
      const Canvas::Px& p = px[size_t(y) * size_t(c.Width()) + size_t(x)];
      uint32_t& out = pic.pixels[size_t(ty) * size_t(pic.width) + size_t(tx)];
      if (!pic.transparent) {
        out = Pack({p.r, p.g, p.b});
        continue;
      }
      // Subpixel coverage averaged below the threshold becomes key; the font uses 0.5.
      if (p.a < f.threshold) {
        out = key;
        continue;
      }
      // With a matte, the premultiplied colour is composited over it. Otherwise it is
      // un-premultiplied, and the alpha is at least the threshold here.
      Col col = f.hasMatte ? Col{p.r + f.matte.r * (1 - p.a), p.g + f.matte.g * (1 - p.a), p.b + f.matte.b * (1 - p.a)}
                           : Col{p.r / p.a, p.g / p.a, p.b / p.a};
      out = AwayFromKey(Pack(col), pic.keyR, pic.keyG, pic.keyB);
    }
}

Picture MirrorPatterns(const Picture& src, const std::string& name) {
  Picture p = src;
  p.name = name;
  // A pattern width of 0 treats the whole picture as one cell.
  const int pw = src.patternWidth ? src.patternWidth : src.width;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      // Each cell is flipped horizontally in place; the cell order stays the same.
      const int cell = x / pw, inCell = x % pw;
      p.pixels[size_t(y) * size_t(src.width) + size_t(x)] =
          src.pixels[size_t(y) * size_t(src.width) + size_t(cell * pw + (pw - 1 - inCell))];
    }
  return p;
}

}  // namespace gen::art
