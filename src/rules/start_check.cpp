#include "rules/start_check.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;

void CopyStart(const TRoundStart& s, const TRoundRefs& r) {
  r.Flyer = s.Flyer;
  r.Balls = s.Balls;
  r.Sparks = s.Sparks;
  r.Broomchange = s.Broomchange;
  r.Clock = s.Clock;
  r.Score = s.Score;
  r.SecondsPlayed = s.SecondsPlayed;
  r.Paused = s.Paused;
  r.MusicOn = s.MusicOn;
  r.ShowFps = s.ShowFps;
}

std::string StartMismatch(const TRoundStart& s, TReplayWorld& w, uint32_t randomAfter) {
  TRoundStart copy = s;
  std::string d;
  auto add = [&](const char* what) { d.append(d.empty() ? "" : ", ").append(what); };
  if (FieldBytes(copy.Flyer) != FieldBytes(w.Flyer)) add("Flieger");
  if (FieldBytes(copy.Balls) != FieldBytes(w.Balls)) add("Bälle");
  if (FieldBytes(copy.Sparks) != FieldBytes(w.Sparks)) add("Funken");
  if (copy.Broomchange.Cooldown != w.Broomchange.Cooldown || copy.Broomchange.BoardTime != w.Broomchange.BoardTime ||
      copy.Broomchange.Current != w.Broomchange.Current)
    add("Besenwahl");
  if (s.Clock != w.Clock || s.Score != w.Score || s.SecondsPlayed != w.SecondsPlayed) add("Uhr/Punkte");
  if (s.Paused != w.Paused || s.MusicOn != w.MusicOn || s.ShowFps != w.ShowFps) add("Schalter");
  if (s.RandomState != randomAfter) add("Zufallszustand");
  return d;
}

namespace {

// The flight values the flyer scaled last: none yet (a new game), the values of a frame without a
// measured rate, or one broom's base values scaled to a frame rate, exactly as its update does.
bool ScaledFlightPossible(const TFlyer& f) {
  if (f.AnimDelay == 0 && f.Friction == 0 && f.Acceleration == 0 && f.MaxSpeed == 0) return true;
  if (f.AnimDelay == 10 && f.Friction == 0 && f.Acceleration == 0 && f.MaxSpeed == 10.0) return true;
  if (!(f.MaxSpeed > 0)) return false;
  for (const TBroomParams& b : kBrooms) {
    const double guess = b.BaseMaxSpeed * 35 / f.MaxSpeed;
    if (!(guess > 0.5 && guess < 2147483647.0)) continue;
    const int64_t near = int64_t(std::llround(guess));
    for (int64_t r = std::max<int64_t>(1, near - 1); r <= std::min<int64_t>(INT32_MAX, near + 1); ++r) {
      const int32_t rate = int32_t(r);
      if (f.MaxSpeed == b.BaseMaxSpeed / rate * 35 && f.Friction == b.BaseFriction / rate * 35 &&
          f.Acceleration == b.BaseAcceleration / rate * 35 && f.AnimDelay == int32_t(int64_t(rate) * 3 / 35))
        return true;
    }
  }
  return false;
}

// Particles of one splash or burst: never started (all zero), or started together (one age for
// all), with speeds the start and the per-update gravity and drag can give, and at age 0 still
// where they started.
bool ParticlesPossible(const TParticle* ps, size_t count, double spread, double gravity) {
  bool zero = true;
  for (size_t i = 0; i < count; ++i) {
    const TParticle& p = ps[i];
    zero = zero && p.Age == 0 && p.Big == 0 && p.Alive == 0 && p.SpeedX == 0 && p.SpeedY == 0 && p.X == 0 && p.Y == 0;
  }
  if (zero) return true;
  const int32_t age = ps[0].Age;
  if (age < 0) return false;
  const double eps = 1e-9;
  for (size_t i = 0; i < count; ++i) {
    const TParticle& p = ps[i];
    if (p.Age != age || p.Big > 1 || p.Alive > 1) return false;
    if (std::fabs(p.SpeedX) > spread + eps) return false;
    if (p.SpeedY < -spread - eps || p.SpeedY > spread + gravity * double(age) + eps) return false;
    if (age == 0 && (p.X != 0 || p.Y != 0 || p.Alive != 1)) return false;
  }
  return true;
}

// A spark slot: never used (all zero), or a spark shed by the trail: a drift the trail draws, a
// pattern step that its age gives, alive until its age reaches its life, shed from a place the
// flyer can have been.
bool SparkPossible(const TSparkRecord& s) {
  if (s.X == 0 && s.Y == 0 && s.SpeedX == 0 && s.SpeedY == 0 && s.Age == 0 && s.Life == 0 && s.Fade == 0 &&
      s.Kind == 0 && !s.Alive)
    return true;
  if (s.Life < 1 || s.Kind > 2 || s.Age < 1 || s.Age > s.Life) return false;
  if (s.Alive != (s.Age < s.Life)) return false;
  const int32_t step = std::max<int32_t>(s.Life / 5, 1);
  if (s.Fade != std::min<int32_t>(255, s.Age / step)) return false;
  auto drift = [](double v, int32_t n) {
    for (int32_t j = 0; j < n; ++j)
      if (v == double(j) / 100 - 0.5) return true;
    return false;
  };
  if (!drift(s.SpeedX, 100) || !drift(s.SpeedY, 80)) return false;
  // Shed within 35 pixels (30 behind the broom, 5 of jitter) of the flyer's rounded place.
  const double x0 = s.X - s.SpeedX * s.Age, y0 = s.Y - s.SpeedY * s.Age;
  return x0 >= 31 - 36 && x0 <= 3969 + 36 && y0 >= 0 - 36 && y0 <= 1979 + 36;
}

}  // namespace

std::string CarriedOverBroken(const TRoundStart& s) {
  static constexpr uint8_t kSlotKinds[4] = {2, 3, 1, 0};
  static constexpr double kTopSpeeds[4] = {30.0, 25.0, 14.0, 7.0};
  static const char* const kSlotNames[4] = {"Rammer 1", "Rammer 2", "Glint", "Orb"};
  for (size_t i = 0; i < 4; ++i) {
    const TBallRecord& b = s.Balls.Balls[i];
    if (b.Kind != kSlotKinds[i]) return std::string(kSlotNames[i]) + " hat die Art " + std::to_string(b.Kind);
    if (b.MaxSpeed != kTopSpeeds[i])
      return std::string(kSlotNames[i]) + " hat Höchstgeschwindigkeit " + Fmt(b.MaxSpeed) + " statt " +
             Fmt(kTopSpeeds[i]);
  }
  // The rammers' steering never takes them above their top speed.
  for (size_t i = 0; i < 2; ++i) {
    const TBallRecord& b = s.Balls.Balls[i];
    if (std::sqrt(b.SpeedX * b.SpeedX + b.SpeedY * b.SpeedY) > b.MaxSpeed * (1 + 1e-9))
      return std::string(kSlotNames[i]) + " ist schneller als seine Höchstgeschwindigkeit";
  }
  // The glint flies at its starting speed, once capped, and only bounces.
  {
    const TBallRecord& g = s.Balls.Balls[2];
    const double ax = std::fabs(g.SpeedX), ay = std::fabs(g.SpeedY);
    if (!((ax == 10.0 && ay == 10.0) || (ax == 10.0 / 1.1 && ay == 10.0 / 1.1)))
      return "Glint fliegt mit " + Fmt(g.SpeedX) + ", " + Fmt(g.SpeedY);
  }
  // The orb: at most its throw (35, or 7 beside a vertical speed from before).
  {
    const TBallRecord& o = s.Balls.Balls[3];
    if (std::sqrt(o.SpeedX * o.SpeedX + o.SpeedY * o.SpeedY) > 36.0)
      return "Orb fliegt schneller als ein Wurf";
  }
  if (!ParticlesPossible(s.Balls.Burst.Particles.data(), s.Balls.Burst.Particles.size(), 7.5, 0.2))
    return "Glint-Funken, die kein Fang hinterlässt";
  const TFlyer& f = s.Flyer;
  if (!ScaledFlightPossible(f)) return "Flugwerte des Fliegers, die kein Besen und keine Bildrate ergibt";
  if (!ParticlesPossible(f.Blood.Particles.data(), f.Blood.Particles.size(), 14.0, 0.3) ||
      (f.Blood.Active == 1 && f.Blood.Particles[0].Age == 0 && f.Blood.Particles[0].Alive != 1) ||
      (f.Blood.Active == 0 && f.Blood.Particles[0].Age == 0 && f.Blood.Particles[0].Alive == 1))
    return "Blutspritzer, die kein Treffer hinterlässt";
  for (const TSparkRecord& r : s.Sparks.Sparks)
    if (!SparkPossible(r)) return "Funkenspur, die kein Flug hinterlässt";
  const TBroomchange& c = s.Broomchange;
  const bool boardPossible = (c.Cooldown == 0 && c.BoardTime >= 0 && c.BoardTime <= 180) ||
                             (c.Cooldown >= 1 && c.Cooldown <= 20 && c.BoardTime == c.Cooldown + 180);
  if (!boardPossible || c.Current > 2) return "Besenwahl, die keine Taste ergibt";
  const TTimeBase& t = s.Time;
  if (t.FrameRate < 0 || t.FrameRate > kMaxFrameRate) return "gemessene Bildrate " + std::to_string(t.FrameRate);
  // Before the frame timer's first measurement nothing can have given the flyer speed.
  if (t.FrameRate == 0 && (f.SpeedX != 0 || f.SpeedY != 0)) return "Flieger in Fahrt vor der ersten Messung der Bildrate";
  if (t.MeasureStart > 0 || t.MeasureStart < -3600000 || t.Ticks > 10000000u)
    return "Bildzeitgeber am Start";
  if (t.ClockPeriodStart > 0 || t.ClockPeriodStart < -3600000) return "Sekundentakt am Start";
  return {};
}


}  // namespace wv
