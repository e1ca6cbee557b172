#include "objects/balls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/numeric.h"
#include "common/random.h"
#include "objects/flyer.h"

namespace wv {

namespace {

void PlaceAtRandom(TBallRecord& b) {
  b.X = Random(4000);
  b.Y = Random(2000);
}

}  // namespace

TBalls::TBalls() {
  for (TBallRecord& b : Balls) {
    PlaceAtRandom(b);
    b.Free = 1;
  }
  struct Start {
    uint8_t kind;
    double maxSpeed, speedX, speedY;
  };
  static constexpr Start kStart[4] = {
      {2, 30.0, 0.0, 0.0},    // first rammer: faster, turns slowly
      {3, 25.0, 0.0, 0.0},    // second rammer: slower, turns quickly
      {1, 14.0, 10.0, 10.0},  // glint
      {0, 7.0, 5.0, 5.0},     // orb
  };
  for (size_t i = 0; i < Balls.size(); ++i) {
    Balls[i].Kind = kStart[i].kind;
    Balls[i].MaxSpeed = kStart[i].maxSpeed;
    Balls[i].SpeedX = kStart[i].speedX;
    Balls[i].SpeedY = kStart[i].speedY;
  }
}

void TBalls::Reset() {
  GoalFade = 0;
  GlintFrame = 0;
  GlintTick = 0;
  Burst.Active = 0;
  for (TBallRecord& b : Balls) {
    PlaceAtRandom(b);
    b.Free = 1;
  }
}

TSoundEvent TBalls::Update(TFlyer& flyer, int32_t& score) {
  Burst.Update(flyer.FrameRate);
  const double px = flyer.X;
  const double py = flyer.Y;
  const int32_t rate = flyer.FrameRate;
  if (rate <= 0) return seNone;

  TSoundEvent result = seNone;
  for (size_t i = 0; i < Balls.size(); ++i) {
    TBallRecord& b = Balls[i];

    // Chase vector of a rammer: toward the flyer, its components splitting MaxSpeed in the ratio
    // dx^2 : dy^2. A rammer exactly on the flyer has no direction to chase: the vector is 0 and
    // the rammer coasts on its own speed.
    double cx = 0, cy = 0;
    if (i <= 1) {
      const double dx = px - b.X;
      const double dy = py - b.Y;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 0) {
        cx = dx * b.MaxSpeed * dx / d2;
        cy = dy * b.MaxSpeed * dy / d2;
        if (dx < 0) cx = -cx;
        if (dy < 0) cy = -cy;
      }
    }
    if (b.Kind == 2) {
      b.SpeedX = (b.SpeedX * 59 + cx) / 60;
      b.SpeedY = (b.SpeedY * 59 + cy) / 60;
    } else if (b.Kind == 3) {
      b.SpeedX = (b.SpeedX * 39 + cx) / 40;
      b.SpeedY = (b.SpeedY * 39 + cy) / 40;
    }

    if (b.Kind == 1) {
      // Wing beat every k + 1 updates. GlintTick is a byte and wraps from 255 to 0, so a limit of
      // 255 or more (above about 4400 frames per second) is taken as 254: a beat every 255
      // updates instead of a glint that stops beating.
      GlintTick += 1;
      const int32_t k = 2 * Round(double(rate) / 35);
      if (int32_t(GlintTick) > std::min<int32_t>(k, 254)) {
        GlintTick = 0;
        GlintFrame += 1;
        if (GlintFrame > 7) GlintFrame = 0;
      }
    }

    // Above the cap a ball slows by 1.1 per update, however fast it is.
    if (b.SpeedX * b.SpeedX + b.SpeedY * b.SpeedY > b.MaxSpeed * b.MaxSpeed) {
      b.SpeedX /= 1.1;
      b.SpeedY /= 1.1;
    }

    if (b.Free == 1) {
      b.X += b.SpeedX * 35 / rate;
      b.Y += b.SpeedY * 35 / rate;
    }

    // The orb and the glint bounce off the side walls and the ceiling; the rammers fly on.
    if (b.Kind == 0 || b.Kind == 1) {
      if (b.X + 15 > 4000) { b.SpeedX = -b.SpeedX; b.X = 3984; }
      if (b.X < 15) { b.SpeedX = -b.SpeedX; b.X = 16; }
      if (b.Y + 15 > 2000) { b.SpeedY = -b.SpeedY; b.Y = 1984; }
    }
    if (b.Y < 0) { b.SpeedY = -b.SpeedY; b.Y = 0; }

    if (b.Kind == 0) {
      // The goal window in the middle of the field; a loose orb scores as well as a thrown one.
      const int64_t gx = std::llabs(int64_t(Round(b.X)) - 2000);
      const int64_t gy = std::llabs(int64_t(Round(b.Y)) - 1000);
      if (gx < 10 && gy < 100 && GoalFade == 0 && b.Free == 1) {
        result = seCatchGlint;
        score = score < std::numeric_limits<int32_t>::max() - 10 ? score + 10
                                                                 : std::numeric_limits<int32_t>::max();
        GoalFade = 1;
      }
      if (GoalFade > 0) GoalFade += 1;
      // 84 updates after the goal the orb reappears somewhere else, keeping its velocity.
      if (GoalFade > 85) {
        PlaceAtRandom(b);
        GoalFade = 0;
      }

      if (b.Free == 0) {
        if (flyer.Carrying) {
          // Parked out of reach while held; not drawn.
          b.X = flyer.X + 100;
          b.Y = flyer.Y + 100;
        } else {
          // The flyer let go: thrown at five times the orb's speed along the flight, or at its
          // speed toward the facing side from a flyer at rest.
          b.Free = 1;
          const double s = std::sqrt(flyer.SpeedX * flyer.SpeedX + flyer.SpeedY * flyer.SpeedY);
          if (s > 0) {
            b.SpeedY = b.MaxSpeed * flyer.SpeedY / s * 5;
            b.SpeedX = b.MaxSpeed * flyer.SpeedX / s * 5;
          } else {
            b.SpeedX = flyer.FacingRight ? b.MaxSpeed : -b.MaxSpeed;
          }
          b.X = b.SpeedX * 2 + flyer.X;
          b.Y = b.SpeedY * 2 + flyer.Y;
        }
      }
    }

    // Touch: the picture's corner against the flyer's position, strict limits. Later slots
    // overwrite the code, so the orb stands before the glint before the rammers.
    if (std::fabs(px - b.X) < 30 && std::fabs(py - b.Y) < 20) {
      flyer.Contact = (b.Kind == 0 && GoalFade > 0) ? 4 : b.Kind;
      if (b.Kind == 0 && GoalFade == 0) b.Free = 0;
      if ((b.Kind == 2 || b.Kind == 3) && flyer.Invulnerable <= 1) {
        flyer.Blood.Spawn(b.SpeedX - flyer.SpeedX, flyer.SpeedY - b.SpeedY);
      }
      if (b.Kind == 1) {
        Burst.Start();
        b.X = Random(3960);
        b.Y = Random(1980);
      }
    }
  }
  return result;
}

}  // namespace wv
