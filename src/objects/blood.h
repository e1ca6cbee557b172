// The blood splash: thirty red particles that burst from the flyer in the direction of a rammer's
// blow, fall and darken. Particles live in screen pixels relative to the flyer's place on the
// screen (x to the right, y downward), so the splash moves with the flyer.
#pragma once
#include <array>
#include <cstdint>

namespace wv {

class TDXDraw;

// One particle of the blood splash or the glint burst.
struct TParticle {
  int32_t Age = 0;     // updates since the spawn
  uint8_t Big = 0;     // 1: a cross of five pixels, 0: one pixel
  uint8_t Alive = 0;   // 0 once the particle has vanished
  double SpeedX = 0;   // pixels per tick of 1/35 s
  double SpeedY = 0;   // positive downward
  double X = 0;        // offset from the centre point, pixels
  double Y = 0;        // positive downward
};

class TBlood {
 public:
  std::array<TParticle, 30> Particles{};  // index 0 is the first particle
  uint8_t Active = 0;

  // Starts a new splash, replacing a running one. (dirX, dirY): the rammer's velocity relative to
  // the flyer, y downward.
  void Spawn(double dirX, double dirY);
  // One frame; frameRate is the flyer's frame rate (0 before it was measured: nothing moves).
  void Update(int32_t frameRate);
  // Puts the live particles around the screen point (centreX, centreY).
  void Draw(TDXDraw& display, int32_t centreX, int32_t centreY);
};

namespace particles {

// Moves every particle of an active effect one update (when the rate is known), draws its
// vanishing chance, and ends the effect once the first particle is older than
// frameRate * lifeTicks / 35. Shared by the blood splash and the glint burst.
void Advance(TParticle* particles, int count, uint8_t& active, int32_t frameRate, double gravity,
             double drag, int32_t vanishOneIn, int32_t lifeTicks);

// Writes one particle as a pixel or a cross of five pixels (top, middle, bottom, left, right)
// around the centre point; the surface must be locked. Pixels off the surface are skipped.
void PutParticle(const TParticle& p, int32_t centreX, int32_t centreY, uint8_t r, uint8_t g, uint8_t b);

}  // namespace particles

}  // namespace wv
