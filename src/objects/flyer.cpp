#include "objects/flyer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "objects/broomchange.h"

namespace wv {

namespace {

// Score and clock changes saturate instead of overflowing.
int32_t AddSaturated(int32_t a, int32_t b) {
  const int64_t s = int64_t(a) + int64_t(b);
  return int32_t(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The limit an unsigned byte counter is compared with. A byte wraps from 255 to 0 and so can
// never pass a limit of 255 or more (frame rates of about 3000 and up); such a limit is taken as
// 254, so the counter passes it every 255 updates instead of never.
int32_t ByteCounterLimit(int32_t limit) { return std::min<int32_t>(limit, 254); }

}  // namespace

TFlyer::TFlyer() { Broom = kBrooms[0]; }

void TFlyer::Reset() {
  // Friction, Acceleration, MaxSpeed and AnimDelay are left alone: FrameRate 0 makes the next
  // update with a measured rate scale them again, for broom 0.
  FrameRate = 0;
  Broom = kBrooms[0];
  X = 2000.0;
  Y = 0.0;
  SpeedX = 0;
  SpeedY = 0;
  Frame = 0;
  LastFrame = 5;
  FrameTick = 0;
  Contact = 4;
  Carrying = false;
  FacingRight = true;
  Invulnerable = 0;
}

TSoundEvent TFlyer::Update(int32_t rate, int32_t& score, int32_t& clock, const TDXInputStates& states) {
  // The splash runs at the rate the flyer was scaled for, before that may change below.
  Blood.Update(FrameRate);
  if (Invulnerable > 0) Invulnerable -= 1;

  // Scale the broom's per-tick values to the measured rate, only when the rate changes.
  if (rate > 0 && rate != FrameRate) {
    FrameRate = rate;
    AnimDelay = int32_t(int64_t(rate) * 3 / 35);
    Friction = Broom.BaseFriction / rate * 35;
    Acceleration = Broom.BaseAcceleration / rate * 35;
    MaxSpeed = Broom.BaseMaxSpeed / rate * 35;
  } else if (rate <= 0) {
    // No rate measured yet: no acceleration, no friction.
    Friction = 0;
    Acceleration = 0;
    AnimDelay = 10;
    MaxSpeed = 10.0;
  }

  FrameTick += 1;
  if (FrameTick > ByteCounterLimit(AnimDelay)) {
    FrameTick = 0;
    Frame += 1;
  }
  if (Frame > LastFrame) Frame = 0;

  auto applyFriction = [this](double& speed) {
    if (speed > Friction) speed -= Friction;
    else if (speed < -Friction) speed += Friction;
    else speed = 0;
  };
  applyFriction(SpeedX);
  applyFriction(SpeedY);

  if (states.Has(isUp)) SpeedY += Acceleration;
  if (states.Has(isDown)) SpeedY -= Acceleration;
  if (SpeedY > MaxSpeed) SpeedY = MaxSpeed;
  if (SpeedY < -MaxSpeed) SpeedY = -MaxSpeed;

  if (states.Has(isLeft)) SpeedX -= Acceleration;
  if (states.Has(isRight)) SpeedX += Acceleration;
  if (SpeedX > MaxSpeed) SpeedX = MaxSpeed;
  if (SpeedX < -MaxSpeed) SpeedX = -MaxSpeed;

  // Diagonal cap by MaxSpeed^2 / s without a square root: a capped diagonal comes out a little
  // slower than straight flight.
  const double s = SpeedX * SpeedX + SpeedY * SpeedY;
  if (MaxSpeed * MaxSpeed < s) {
    SpeedX = SpeedX * MaxSpeed * MaxSpeed / s;
    SpeedY = SpeedY * MaxSpeed * MaxSpeed / s;
  }

  X += SpeedX;
  Y += SpeedY;

  // The field is 4000 wide and 2000 high.
  if (X + 30 > 4000) { SpeedX = 0; X = 3969.0; }
  if (X < 30) { SpeedX = 0; X = 31.0; }
  if (Y + 20 > 2000) { SpeedY = 0; Y = 1979.0; }
  if (Y < 0) { SpeedY = 0; Y = 0.0; }

  if (SpeedX < 0) FacingRight = false;
  if (SpeedX > 0) FacingRight = true;

  // The contact the balls reported last frame; a later event's sound replaces an earlier one.
  TSoundEvent code = seNone;
  if (Contact == 0 && !Carrying) {
    Carrying = true;
    Frame = 0;
    code = seCatchOrb;
  }
  if ((Contact == 2 || Contact == 3) && Invulnerable == 0) {
    Invulnerable = 200;
    clock = clock > 5 ? clock - 5 : 0;
    score = score > 5 ? score - 5 : 0;
    code = seHitRammer;
  }
  if (Contact == 1) {
    clock = AddSaturated(clock, 10);
    score = AddSaturated(score, 20);
    code = seCatchGlint;
  }
  Contact = 4;
  // Also in the update that caught the orb: holding the button catches and throws at once.
  if (Carrying && states.Has(isButton1)) {
    Carrying = false;
    code = seThrowOrb;
  }
  return code;
}

int32_t TFlyer::Tilt() const {
  // MaxSpeed is 0 until the first update scales it; the flyer is then drawn level.
  if (!(MaxSpeed > 0) || SpeedY == 0) return 0;
  const double b = SpeedY / std::sqrt(SpeedY * SpeedY + SpeedX * SpeedX);
  // Within +-63 for any speed the update leaves; reduced by whole turns so that wild field
  // values still give an angle that can be negated and offset safely.
  return Round(63 / MaxSpeed * SpeedY * std::fabs(b)) % 256;
}

}  // namespace wv
