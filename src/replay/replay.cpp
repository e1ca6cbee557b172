#include "replay/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/files.h"
#include "common/numeric.h"
#include "common/sha256.h"
#include "scorecode/scorecode.h"

namespace wv {
namespace {

// Limits that keep a damaged or hostile file from costing unbounded memory or time. A payload
// needs at least two bytes per frame, so 16 MiB holds hours of play at any real frame rate.
constexpr uint32_t kMaxPayloadBytes = 16u << 20;
constexpr uint64_t kMaxFileBytes = 64u << 20;
constexpr int32_t kMaxFrameRate = 100000;
constexpr double kMaxMagnitude = 1e9;

// --- little-endian byte writing and reading

class TWriter {
 public:
  std::vector<uint8_t> Bytes;
  void U8(uint8_t v) { Bytes.push_back(v); }
  void U16(uint16_t v) { Fixed(v, 2); }
  void U32(uint32_t v) { Fixed(v, 4); }
  void U64(uint64_t v) { Fixed(v, 8); }
  void Var(uint64_t v) {
    while (v >= 0x80) {
      U8(uint8_t(v) | 0x80);
      v >>= 7;
    }
    U8(uint8_t(v));
  }
  void SVar(int32_t v) { Var((uint64_t(uint32_t(v)) << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u)); }
  void Text(const std::string& s) {
    Var(s.size());
    Bytes.insert(Bytes.end(), s.begin(), s.end());
  }
  // The visitor interface shared with the reader.
  void operator()(uint8_t& v) { U8(v); }
  void operator()(bool& v) { U8(v ? 1 : 0); }
  void operator()(int32_t& v) { U32(uint32_t(v)); }
  void operator()(uint32_t& v) { U32(v); }
  void operator()(double& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
  }

 private:
  void Fixed(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) U8(uint8_t(v >> (8 * i)));
  }
};

class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return p_ == end_; }
  size_t Left() const { return size_t(end_ - p_); }
  uint8_t U8() {
    if (p_ == end_) {
      ok_ = false;
      return 0;
    }
    return *p_++;
  }
  uint64_t Fixed(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(U8()) << (8 * i);
    return v;
  }
  uint64_t Var() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = U8();
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    ok_ = false;  // more than ten bytes: no number of ours
    return 0;
  }
  int32_t SVar() {
    const uint64_t v = Var();
    if (v > 0xFFFFFFFFu) ok_ = false;
    const uint32_t u = uint32_t(v);
    return int32_t((u >> 1) ^ (0u - (u & 1u)));
  }
  std::string Text(size_t maxLength) {
    const uint64_t n = Var();
    if (n > maxLength || n > Left()) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p_), size_t(n));
    p_ += n;
    return s;
  }
  void operator()(uint8_t& v) { v = U8(); }
  void operator()(bool& v) {
    const uint8_t b = U8();
    if (b > 1) ok_ = false;
    v = b == 1;
  }
  void operator()(int32_t& v) { v = int32_t(uint32_t(Fixed(4))); }
  void operator()(uint32_t& v) { v = uint32_t(Fixed(4)); }
  void operator()(double& v) {
    const uint64_t bits = Fixed(8);
    std::memcpy(&v, &bits, 8);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// --- the start state, field by field; one walk for writing and reading

template <class IO>
void Visit(IO& io, TParticle& p) {
  io(p.Age), io(p.Big), io(p.Alive), io(p.SpeedX), io(p.SpeedY), io(p.X), io(p.Y);
}

template <class IO>
void Visit(IO& io, TFlyer& f) {
  io(f.AnimDelay), io(f.FrameRate), io(f.Friction), io(f.Acceleration), io(f.MaxSpeed);
  io(f.Broom.Index), io(f.Broom.BaseMaxSpeed), io(f.Broom.BaseAcceleration), io(f.Broom.BaseFriction);
  io(f.X), io(f.Y), io(f.SpeedX), io(f.SpeedY);
  io(f.Frame), io(f.LastFrame), io(f.FrameTick), io(f.Contact), io(f.Carrying), io(f.FacingRight);
  io(f.Invulnerable);
  for (TParticle& p : f.Blood.Particles) Visit(io, p);
  io(f.Blood.Active);
}

template <class IO>
void Visit(IO& io, TBalls& b) {
  for (TBallRecord& r : b.Balls) io(r.X), io(r.Y), io(r.SpeedX), io(r.SpeedY), io(r.MaxSpeed), io(r.Free), io(r.Kind);
  io(b.GoalFade), io(b.GlintFrame), io(b.GlintTick);
  for (TParticle& p : b.Burst.Particles) Visit(io, p);
  io(b.Burst.Active);
}

template <class IO>
void Visit(IO& io, TSparks& s) {
  io(s.EmitTick), io(s.LastSlot);
  for (TSparkRecord& r : s.Sparks)
    io(r.X), io(r.Y), io(r.SpeedX), io(r.SpeedY), io(r.Age), io(r.Life), io(r.Fade), io(r.Kind), io(r.Alive);
}

template <class IO>
void Visit(IO& io, TTimeBase& t) {
  io(t.FrameRate), io(t.Ticks), io(t.MeasureStart), io(t.Opening), io(t.ClockPeriodStart);
}

template <class IO>
void Visit(IO& io, TRoundStart& s) {
  io(s.RandomBeforeReset);
  io(s.RandomState);
  Visit(io, s.Flyer);
  Visit(io, s.Balls);
  Visit(io, s.Sparks);
  io(s.Broomchange.Cooldown), io(s.Broomchange.BoardTime), io(s.Broomchange.Current);
  io(s.Clock), io(s.Score), io(s.SecondsPlayed), io(s.Paused), io(s.MusicOn), io(s.ShowFps);
  Visit(io, s.Time);
}

// --- values a round can hold; anything else is a damaged file (and could upset the simulation)

bool Sane(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

bool SaneParticle(const TParticle& p) {
  return p.Age >= 0 && p.Big <= 1 && p.Alive <= 1 && Sane(p.SpeedX) && Sane(p.SpeedY) && Sane(p.X) && Sane(p.Y);
}

bool SaneStart(const TRoundStart& s) {
  const TFlyer& f = s.Flyer;
  bool ok = f.FrameRate >= 0 && f.FrameRate <= kMaxFrameRate && Sane(f.Friction) && Sane(f.Acceleration) &&
            Sane(f.MaxSpeed) && f.Broom.Index <= 2 && Sane(f.Broom.BaseMaxSpeed) &&
            Sane(f.Broom.BaseAcceleration) && Sane(f.Broom.BaseFriction) && Sane(f.X) && Sane(f.Y) &&
            Sane(f.SpeedX) && Sane(f.SpeedY) && f.Contact <= 4 && f.Invulnerable >= 0 && f.Invulnerable <= 200 &&
            f.Blood.Active <= 1;
  for (const TParticle& p : f.Blood.Particles) ok = ok && SaneParticle(p);
  static constexpr uint8_t kSlotKinds[4] = {2, 3, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    const TBallRecord& b = s.Balls.Balls[i];
    ok = ok && b.Kind == kSlotKinds[i] && b.Free <= 1 && Sane(b.X) && Sane(b.Y) && Sane(b.SpeedX) &&
         Sane(b.SpeedY) && Sane(b.MaxSpeed);
  }
  ok = ok && s.Balls.GoalFade <= 85 && s.Balls.GlintFrame <= 7 && s.Balls.Burst.Active <= 1;
  for (const TParticle& p : s.Balls.Burst.Particles) ok = ok && SaneParticle(p);
  ok = ok && s.Sparks.EmitTick >= 0 && s.Sparks.LastSlot >= 0 && s.Sparks.LastSlot <= 99;
  for (const TSparkRecord& r : s.Sparks.Sparks)
    ok = ok && Sane(r.X) && Sane(r.Y) && Sane(r.SpeedX) && Sane(r.SpeedY) && r.Age >= 0 && r.Life >= 0 && r.Kind <= 2;
  ok = ok && s.Broomchange.Cooldown >= 0 && s.Broomchange.Cooldown <= 20 && s.Broomchange.BoardTime >= 0 &&
       s.Broomchange.BoardTime <= 200 && s.Broomchange.Current <= 2;
  ok = ok && s.Clock >= -3 && s.Clock <= 1000000 && s.Score >= 0 && s.SecondsPlayed >= 0;
  return ok;
}

// --- the start: what the new-round steps set is made again from the recorded random state, and
// what a round carries over from the one before must be what the rules can leave behind

std::string Fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

template <class T>
std::vector<uint8_t> FieldBytes(T& object) {
  TWriter w;
  Visit(w, object);
  return std::move(w.Bytes);
}

// The world a replay's start describes, as the round's objects.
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

// Which objects of a round differ from the recorded start; empty when none does.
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

// What the round carries over from the one before lies within what the rules can produce; the
// first value that does not, or an empty text.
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
  if (t.MeasureStart > 0 || t.MeasureStart < -3600000 || t.Ticks > 10000000u || (t.Opening && t.Ticks != 0))
    return "Bildzeitgeber am Start";
  if (t.ClockPeriodStart > 0 || t.ClockPeriodStart < -3600000) return "Sekundentakt am Start";
  return {};
}

void AddDifference(std::string& all, const std::string& one) {
  if (!all.empty()) all += "; ";
  all += one;
}

}  // namespace

// --- recording

uint64_t StateBits(const TDXInputStates& states) {
  uint64_t bits = 0;
  for (int i = 0; i < kInputStateCount; ++i)
    if (states.Has(TDXInputState(i))) bits |= uint64_t(1) << i;
  return bits;
}

TDXInputStates StatesFromBits(uint64_t bits) {
  TDXInputStates s;
  for (int i = 0; i < kInputStateCount; ++i)
    if (bits & (uint64_t(1) << i)) s.Include(TDXInputState(i));
  return s;
}

void TReplay::Begin(const TRoundRefs& r, uint32_t randomBeforeReset, uint32_t now, const TFrameRateMeter& frameMeter,
                    uint32_t clockPeriodStart) {
  Start.RandomBeforeReset = randomBeforeReset;
  Start.RandomState = Rng().State();
  Start.Flyer = r.Flyer;
  Start.Balls = r.Balls;
  Start.Sparks = r.Sparks;
  Start.Broomchange = r.Broomchange;
  Start.Clock = r.Clock;
  Start.Score = r.Score;
  Start.SecondsPlayed = r.SecondsPlayed;
  Start.Paused = r.Paused;
  Start.MusicOn = r.MusicOn;
  Start.ShowFps = r.ShowFps;
  // Times before the start, on a wrapping millisecond clock.
  auto before = [now](uint32_t then) { return -int32_t(std::min<uint32_t>(now - then, 0x7FFFFFFFu)); };
  Start.Time.FrameRate = frameMeter.FrameRate;
  Start.Time.Ticks = uint32_t(std::clamp<int64_t>(frameMeter.Ticks, 0, 0xFFFFFFFF));
  Start.Time.MeasureStart = before(frameMeter.MeasureStart);
  Start.Time.Opening = frameMeter.Opening;
  Start.Time.ClockPeriodStart = before(clockPeriodStart);
  Session.clear();
  SessionSeed = 0;
  States.clear();
  Millis.clear();
  Events.clear();
  FinalScore = 0;
  Row.reset();
  haveRate_ = false;
  lastFrameAt_ = now;
}

uint32_t TReplay::SinceLastFrame(uint32_t now) const {
  // A reading a moment before the frame's own (another clock read) counts as at the frame.
  const uint32_t d = now - lastFrameAt_;
  return d > 0x7FFFFFFFu ? 0 : d;
}

void TReplay::AddFrame(const TDXInputStates& states, int32_t rate, uint32_t now) {
  if (!haveRate_ || rate != lastRate_) {
    Events.push_back({uint32_t(States.size()), TReplayEventKind::Rate, rate, 0});
    lastRate_ = rate;
    haveRate_ = true;
  }
  States.push_back(StateBits(states));
  Millis.push_back(SinceLastFrame(now));
  lastFrameAt_ = now;
}

void TReplay::AddTick(uint32_t now) {
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Tick, 0, SinceLastFrame(now)});
}

void TReplay::AddKey(uint16_t key, uint32_t now) {
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Key, key, SinceLastFrame(now)});
}

void TReplay::AddRestart(uint32_t now) {
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Restart, 0, SinceLastFrame(now)});
}

std::vector<uint8_t> RoundStateBytes(const TRoundRefs& r, uint32_t randomState) {
  TWriter w;
  w(randomState);
  Visit(w, r.Flyer);
  Visit(w, r.Balls);
  Visit(w, r.Sparks);
  w(r.Broomchange.Cooldown), w(r.Broomchange.BoardTime), w(r.Broomchange.Current);
  w(r.Clock), w(r.Score), w(r.SecondsPlayed), w(r.Paused), w(r.MusicOn), w(r.ShowFps);
  return std::move(w.Bytes);
}

// --- the file

std::vector<uint8_t> EncodeReplayPayload(const TReplay& replay) {
  TWriter w;
  TRoundStart start = replay.Start;
  Visit(w, start);
  w.Text(replay.Session);
  uint32_t seed = replay.SessionSeed;
  w(seed);
  // Columns compress far better than interleaved records: held keys repeat, frame times jitter
  // around one value, and the events are few.
  w.Var(replay.States.size());
  for (uint64_t s : replay.States) w.Var(s);
  for (size_t i = 0; i < replay.States.size(); ++i) w.Var(i < replay.Millis.size() ? replay.Millis[i] : 0);
  w.Var(replay.Events.size());
  uint32_t previous = 0;
  for (const TReplayEvent& e : replay.Events) {
    w.Var(e.Frame - previous);
    previous = e.Frame;
    w.U8(uint8_t(e.Kind));
    if (e.Kind == TReplayEventKind::Rate || e.Kind == TReplayEventKind::Key) w.SVar(e.Value);
    if (e.Kind != TReplayEventKind::Rate) w.Var(e.At);
  }
  int32_t finalScore = replay.FinalScore;
  w(finalScore);
  w.U8(replay.Row ? 1 : 0);
  if (replay.Row) {
    TReplayRow row = *replay.Row;
    w.Text(row.Name);
    w(row.Score);
    w(row.Date);
    w.Text(row.Code);
  }
  return std::move(w.Bytes);
}

std::string ReplayPayloadDigest(const TReplay& replay) {
  const std::vector<uint8_t> payload = EncodeReplayPayload(replay);
  return Sha256Hex(payload.data(), payload.size());
}

bool ValidSessionName(std::string_view session) {
  if (session.size() > kMaxSessionBytes) return false;
  for (const char c : session)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::vector<uint8_t> EncodeReplay(const TReplay& replay) {
  const std::vector<uint8_t> payload = EncodeReplayPayload(replay);

  uLongf packedSize = compressBound(uLong(payload.size()));
  std::vector<uint8_t> out(kReplayHeaderBytes + packedSize);
  if (compress2(out.data() + kReplayHeaderBytes, &packedSize, payload.data(), uLong(payload.size()), 9) != Z_OK)
    throw std::runtime_error("Aufzeichnung kann nicht gepackt werden");
  out.resize(kReplayHeaderBytes + packedSize);
  TWriter h;
  h.Bytes.assign(kReplayMagic, kReplayMagic + 8);
  h.U16(kReplayFormatVersion);
  h.U16(kRulesVersion);
  h.U32(uint32_t(payload.size()));
  h.U32(uint32_t(packedSize));
  // The checksum covers the bytes on disk: every changed byte shows, even one the unpacking
  // would not notice (such as the padding after the packed data's last block).
  uLong crc = crc32(0L, h.Bytes.data(), uInt(h.Bytes.size()));
  crc = crc32(crc, out.data() + kReplayHeaderBytes, uInt(packedSize));
  h.U32(uint32_t(crc));
  std::copy(h.Bytes.begin(), h.Bytes.end(), out.begin());
  return out;
}

bool DecodeReplayPayload(const uint8_t* data, size_t size, TReplay& replay) {
  TReader r(data, size);
  Visit(r, replay.Start);
  if (!r.Ok() || !SaneStart(replay.Start)) return false;
  replay.Session = r.Text(kMaxSessionBytes);
  r(replay.SessionSeed);
  if (!r.Ok() || !ValidSessionName(replay.Session)) return false;
  const uint64_t frames = r.Var();
  // Each frame takes at least two bytes, so a count beyond what is left is a lie.
  if (!r.Ok() || frames > r.Left() / 2) return false;
  replay.States.resize(size_t(frames));
  replay.Millis.resize(size_t(frames));
  for (uint64_t& s : replay.States) {
    s = r.Var();
    if (s >> kInputStateCount) return false;
  }
  for (uint32_t& m : replay.Millis) {
    const uint64_t v = r.Var();
    if (v > 0xFFFFFFFFu) return false;
    m = uint32_t(v);
  }
  const uint64_t events = r.Var();
  if (!r.Ok() || events > r.Left() / 2) return false;
  replay.Events.resize(size_t(events));
  uint64_t frame = 0;
  for (TReplayEvent& e : replay.Events) {
    frame += r.Var();
    if (frame > frames) return false;
    e.Frame = uint32_t(frame);
    const uint8_t kind = r.U8();
    if (kind < 1 || kind > 4) return false;
    e.Kind = TReplayEventKind(kind);
    const bool valued = e.Kind == TReplayEventKind::Rate || e.Kind == TReplayEventKind::Key;
    e.Value = valued ? r.SVar() : 0;
    if (e.Kind != TReplayEventKind::Rate) {
      const uint64_t at = r.Var();
      if (at > 0xFFFFFFFFu) return false;
      e.At = uint32_t(at);
    }
    if (e.Kind == TReplayEventKind::Rate && (e.Value < 0 || e.Value > kMaxFrameRate)) return false;
    if (e.Kind == TReplayEventKind::Key && (e.Value < 0 || e.Value > 255)) return false;
  }
  r(replay.FinalScore);
  const uint8_t hasRow = r.U8();
  if (hasRow > 1) return false;
  replay.Row.reset();
  if (hasRow) {
    TReplayRow row;
    row.Name = r.Text(255);
    r(row.Score);
    r(row.Date);
    row.Code = r.Text(255);
    if (!std::isfinite(row.Date)) return false;
    replay.Row = row;
  }
  return r.Ok() && r.AtEnd();
}

TReplayReadResult DecodeReplay(const uint8_t* data, size_t size) {
  TReplayReadResult out;
  auto fail = [&](TReplayError e, std::string message) {
    out.Error = e;
    out.Message = std::move(message);
    return std::move(out);
  };
  if (size < 8 || std::memcmp(data, kReplayMagic, 8) != 0)
    return fail(TReplayError::NotAReplay, "keine Wynball-Aufzeichnung");
  if (size < kReplayHeaderBytes)
    return fail(TReplayError::CutShort, "Aufzeichnung ist abgeschnitten (" + std::to_string(size) + " Bytes)");
  TReader h(data + 8, kReplayHeaderBytes - 8);
  const uint16_t format = uint16_t(h.Fixed(2));
  const uint16_t rules = uint16_t(h.Fixed(2));
  const uint32_t payloadSize = uint32_t(h.Fixed(4));
  const uint32_t packedSize = uint32_t(h.Fixed(4));
  const uint32_t storedCrc = uint32_t(h.Fixed(4));
  if (format != kReplayFormatVersion)
    return fail(TReplayError::OtherFormat,
                format < kReplayFormatVersion
                    ? "Aufzeichnungsformat " + std::to_string(format) +
                          " ist veraltet: es hält die Zeiten von Uhr und Bildern nicht fest, die eine Runde "
                          "beweisen; dieses Programm prüft nur Format " + std::to_string(kReplayFormatVersion)
                    : "Aufzeichnungsformat " + std::to_string(format) +
                          " kann dieses Programm nicht lesen (es kennt Format " +
                          std::to_string(kReplayFormatVersion) + ")");
  const uint64_t whole = uint64_t(kReplayHeaderBytes) + packedSize;
  if (size < whole)
    return fail(TReplayError::CutShort, "Aufzeichnung ist abgeschnitten (" + std::to_string(size) + " von " +
                                            std::to_string(whole) + " Bytes)");
  if (size > whole)
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (" + std::to_string(size - whole) +
                                           " Bytes zu viel)");
  if (payloadSize > kMaxPayloadBytes)
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (unmögliche Länge)");
  const uLong crc = crc32(crc32(0L, data, uInt(20)), data + kReplayHeaderBytes, uInt(packedSize));
  if (uint32_t(crc) != storedCrc)
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (Prüfsumme stimmt nicht)");
  std::vector<uint8_t> payload(payloadSize);
  uLongf got = payloadSize;
  const int z = payloadSize == 0 ? Z_DATA_ERROR
                                 : uncompress(payload.data(), &got, data + kReplayHeaderBytes, uLong(packedSize));
  if (z != Z_OK || got != payloadSize)
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (gepackte Daten unlesbar)");
  if (rules != kRulesVersion)
    return fail(TReplayError::OtherRules, "Aufzeichnung stammt von anderen Spielregeln (Regelversion " +
                                              std::to_string(rules) + ", dieses Programm " +
                                              std::to_string(kRulesVersion) + ")");
  if (!DecodeReplayPayload(payload.data(), payload.size(), out.Replay))
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (unmögliche Werte)");
  return out;
}

TReplayReadResult ReadReplayFile(const std::string& path) {
  TReplayReadResult out;
  auto fail = [&](TReplayError e, std::string message) {
    out.Error = e;
    out.Message = std::move(message);
    return std::move(out);
  };
  // Only a regular file is read, without blocking: a FIFO or device under the name is refused.
  std::vector<uint8_t> bytes;
  const TReadResult read = ReadRegularFile(path, kMaxFileBytes, bytes);
  if (read.notRegular) return fail(TReplayError::NotAReplay, "ist keine Datei");
  if (!read.ok) return fail(TReplayError::NotAReplay, "kann nicht gelesen werden: " + SystemErrorText(read.err));
  if (read.truncated) return fail(TReplayError::NotAReplay, "ist zu groß für eine Aufzeichnung");
  return DecodeReplay(bytes.data(), bytes.size());
}

std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes) {
  const std::string tmp = WriteTemporary(dir, bytes, dir + "/" + stem + ".wvr");
  for (int n = 1; n <= 10000; ++n) {
    std::string path = dir + "/" + stem;
    if (n > 1) path.append("-").append(std::to_string(n));
    path.append(".wvr");
    // A hard link never replaces an existing file: a name taken in the meantime is skipped.
    if (::link(tmp.c_str(), path.c_str()) == 0) {
      ::unlink(tmp.c_str());
      SyncFolder(dir);
      return path;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links (a browser's refuses them with EMLINK): take the first
    // free name (checked, then renamed).
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
        errno == EMLINK) {
      struct stat st{};
      if (::lstat(path.c_str(), &st) == 0) continue;
      if (::rename(tmp.c_str(), path.c_str()) == 0) {
        SyncFolder(dir);
        return path;
      }
    }
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  ::unlink(tmp.c_str());
  throw std::runtime_error("kein freier Name für '" + dir + "/" + stem + ".wvr'");
}

// --- playing back

void TReplayCursor::Restore(const TRoundRefs& r) const {
  CopyStart(replay_.Start, r);
  Rng().Seed(replay_.Start.RandomState);
}

TReplayCursor::TItem TReplayCursor::Next() {
  TItem item;
  const size_t frames = std::min(replay_.States.size(), replay_.Millis.size());
  while (frame_ < frames) {
    if (event_ < replay_.Events.size() && replay_.Events[event_].Frame <= frame_) {
      const TReplayEvent& e = replay_.Events[event_++];
      item.Frame = uint32_t(frame_);
      item.At = e.At;
      switch (e.Kind) {
        case TReplayEventKind::Rate:
          rate_ = e.Value;
          continue;
        case TReplayEventKind::Tick:
          item.Kind = TKind::Tick;
          return item;
        case TReplayEventKind::Key:
          item.Kind = TKind::Key;
          item.Key = uint16_t(e.Value);
          return item;
        case TReplayEventKind::Restart:
          item.Kind = TKind::Restart;
          return item;
      }
      continue;
    }
    item.Kind = TKind::Frame;
    item.Frame = uint32_t(frame_);
    item.States = StatesFromBits(replay_.States[frame_]);
    item.Rate = rate_;
    item.Millis = replay_.Millis[frame_];
    ++frame_;
    return item;
  }
  item.Kind = TKind::End;
  item.Frame = uint32_t(frame_);
  return item;
}

// --- verifying

namespace {

// The recorded times against the two timers of the game, simulated over them: the frame timer's
// measurement (each frame's rate), the one-second timer (the clock's ticks, stopped while paused)
// and the pace of the game time. Times are milliseconds since the round's start.
class TTimeCheck {
 public:
  explicit TTimeCheck(const TRoundStart& s) : clockRunning_(!s.Paused), periodStart_(s.Time.ClockPeriodStart) {
    meter_.FrameRate = s.Time.FrameRate;
    meter_.Ticks = s.Time.Ticks;
    meter_.MeasureStart = Clock(s.Time.MeasureStart);
    meter_.Opening = s.Time.Opening;
  }

  // An event between frames, at milliseconds after the frame before.
  void Event(const TReplayCursor::TItem& item, bool pauseToggled, uint32_t nextMillis, bool haveNext) {
    const int64_t at = last_ + item.At;
    if (item.At < lastAt_ || (haveNext && item.At > nextMillis))
      Fail(times_, "Zeitangaben: ein Ereignis vor Bild " + std::to_string(item.Frame + 1) +
                       " liegt nicht zwischen seinen Bildern");
    lastAt_ = item.At;
    if (item.Kind == TReplayCursor::TKind::Restart) {
      meter_.Restart(Clock(at));
      disturbed_ = true;
    } else if (item.Kind == TReplayCursor::TKind::Tick) {
      ++ticks_;
      if (!clockRunning_) {
        Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_) + " tickt während der Pause");
      } else if (at < periodStart_ + 1000) {
        Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_) + " tickt " + std::to_string(periodStart_ + 1000 - at) +
                         " ms zu früh (vor Bild " + std::to_string(item.Frame + 1) + ")");
      }
      // One tick however late; a tick two periods late starts a new period.
      periodStart_ = at - periodStart_ >= 2000 ? at : periodStart_ + 1000;
      tickDue_ = false;
    } else if (pauseToggled) {
      clockRunning_ = !clockRunning_;
      if (clockRunning_) periodStart_ = at;  // the timer starts a new period when it is enabled
      tickDue_ = false;
    }
  }

  // A frame: its rate must be the measured one. Returns the measured rate.
  int32_t Frame(const TReplayCursor::TItem& item) {
    // A tick that was due at the frame before came with the loop's next poll, before this frame.
    if (tickDue_)
      Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_ + 1) + " fehlt (fällig vor Bild " +
                       std::to_string(item.Frame + 1) + ")");
    last_ += item.Millis;
    lastAt_ = 0;
    if (clockRunning_ && last_ >= periodStart_ + 1000) tickDue_ = true;
    if (item.Millis >= kStallMillis) disturbed_ = true;
    if (meter_.Tick(Clock(last_))) {
      scaledDisturbed_ = disturbed_;
      disturbed_ = false;
    }
    if (item.Rate != meter_.FrameRate)
      Fail(rate_, "Bildrate: Bild " + std::to_string(item.Frame + 1) + " nutzt " + std::to_string(item.Rate) +
                      " Bilder/s, der Bildzeitgeber misst " + std::to_string(meter_.FrameRate));
    return meter_.FrameRate;
  }

  // After a frame that moved the flyer and the balls at rate: the game time it advanced.
  void Moved(const TReplayCursor::TItem& item) {
    if (item.Millis >= kStallMillis || scaledDisturbed_) return;
    game_ += item.Rate > 0 ? 1.0 / item.Rate : 0.0;
    played_ += item.Millis / 1000.0;
    const double allowed = kPaceSlackSeconds + kPaceSlackShare * played_;
    if (std::fabs(game_ - played_) > allowed)
      Fail(pace_, "Spieltempo: bis Bild " + std::to_string(item.Frame + 1) + " bringen die Bilder " + Fmt(game_) +
                      " s Spielzeit in " + Fmt(played_) + " s gespielter Zeit (erlaubt sind " + Fmt(allowed) +
                      " s Abweichung)");
  }

  double GameSeconds() const { return game_; }
  // The broken rules in the order they are told: times, rates, clock, pace.
  std::vector<std::string> Broken() const {
    std::vector<std::string> out;
    for (const std::string* s : {&times_, &rate_, &clock_, &pace_})
      if (!s->empty()) out.push_back(*s);
    return out;
  }

 private:
  // A time on the frame timer's wrapping millisecond clock (the start well away from the wrap).
  static uint32_t Clock(int64_t ms) { return uint32_t(int64_t(0x80000000u) + ms); }
  static void Fail(std::string& slot, std::string why) {
    if (slot.empty()) slot = std::move(why);
  }

  TFrameRateMeter meter_;
  bool clockRunning_;
  int64_t periodStart_;
  int64_t last_ = 0;     // the time of the frame before
  uint32_t lastAt_ = 0;  // the last event's time after it
  uint32_t ticks_ = 0;
  bool tickDue_ = false;
  bool disturbed_ = false, scaledDisturbed_ = false;
  double game_ = 0, played_ = 0;
  std::string times_, rate_, clock_, pace_;
};

}  // namespace

TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world) {
  const uint32_t before = Rng().State();
  std::vector<std::string> broken;
  const TRoundStart& start = replay.Start;

  // The start. A ranked round begins as a freshly started game seeded by the hall of fame.
  if (!replay.Session.empty()) {
    TReplayWorld fresh;
    const uint32_t beforeReset = StartRankedRound(fresh.Refs(), replay.SessionSeed, start.MusicOn, start.ShowFps);
    const std::string d = StartMismatch(start, fresh, Rng().State());
    if (!d.empty() || beforeReset != start.RandomBeforeReset)
      broken.push_back("Startzustand: keine frisch gestartete Partie mit dem Startwert der Sitzung (" +
                       (d.empty() ? std::string("Zufallszustand") : d) + ")");
  }
  // The new-round steps, made again from the random state recorded before them.
  {
    TReplayWorld again;
    CopyStart(start, again.Refs());
    Rng().Seed(start.RandomBeforeReset);
    StartRound(again.Refs());
    const std::string d = StartMismatch(start, again, Rng().State());
    if (!d.empty()) broken.push_back("Startzustand: nicht wie der Rundenstart es ergibt (" + d + ")");
  }
  if (const std::string d = CarriedOverBroken(start); !d.empty())
    broken.push_back("Startzustand: " + d + ", das lässt keine Runde zurück");

  TReplayWorld local;
  TReplayWorld& w = world ? *world : local;
  const TRoundRefs refs = w.Refs();
  TReplayCursor cursor(replay);
  cursor.Restore(refs);
  TTimeCheck time(start);
  TVerifyResult out;
  for (uint32_t m : replay.Millis) out.PlayedMillis += m;
  const size_t frames = std::min(replay.States.size(), replay.Millis.size());
  bool ended = false;
  uint32_t endFrame = 0;
  for (;;) {
    const TReplayCursor::TItem item = cursor.Next();
    if (item.Kind == TReplayCursor::TKind::End) break;
    if (item.Kind == TReplayCursor::TKind::Frame) {
      ++out.FramesRun;
      time.Frame(item);
      const bool moves = refs.Clock >= 0 && !refs.Paused;
      if (SimulateRoundFrame(refs, item.Rate, item.States).RoundOver) {
        ended = true;
        endFrame = item.Frame;
        break;
      }
      if (moves) time.Moved(item);
      continue;
    }
    bool pauseToggled = false;
    if (item.Kind == TReplayCursor::TKind::Tick) SimulateClockTick(refs);
    if (item.Kind == TReplayCursor::TKind::Key) pauseToggled = SimulateRoundKey(refs, item.Key) == TRoundToggle::Pause;
    const bool haveNext = item.Frame < frames;
    time.Event(item, pauseToggled, haveNext ? replay.Millis[item.Frame] : 0, haveNext);
  }
  out.EndRandomState = Rng().State();
  Rng().Seed(before);
  for (std::string& b : time.Broken()) broken.push_back(std::move(b));
  out.GameSeconds = time.GameSeconds();

  out.ReplayedScore = w.Score;
  if (!ended) {
    broken.push_back("Runde endet nicht in den " + std::to_string(frames) + " aufgezeichneten Bildern");
  } else if (size_t(endFrame) + 1 != frames) {
    broken.push_back("Runde endet nach Bild " + std::to_string(endFrame + 1) + " statt nach Bild " +
                     std::to_string(frames));
  }
  if (w.Score != replay.FinalScore)
    broken.push_back("Punkte aufgezeichnet " + std::to_string(replay.FinalScore) + ", nachgespielt " +
                     std::to_string(w.Score));
  if (replay.Row) {
    const TReplayRow& row = *replay.Row;
    MakeScoreCode(row.Name, w.Score, out.ReplayedCode);
    if (row.Score != w.Score) broken.push_back("Tabellenzeile nennt " + std::to_string(row.Score) + " Punkte");
    if (row.Code != out.ReplayedCode) broken.push_back("gespeicherter Code " + row.Code + " passt nicht");
  }
  out.Valid = broken.empty();
  for (const std::string& b : broken) AddDifference(out.Differences, b);
  if (!broken.empty()) {
    out.Reason = broken.front();
    if (broken.size() > 1) out.Reason += " (und " + std::to_string(broken.size() - 1) + " weitere Abweichungen)";
  }
  return out;
}

std::string VerifyLine(const TReplay& replay, const TVerifyResult& r) {
  std::string line;
  if (replay.Row) {
    line.append("\"").append(replay.Row->Name).append("\"");
  } else {
    line.append("(ohne Namen)");
  }
  line.append(" ").append(std::to_string(r.ReplayedScore)).append(" ");
  line.append(replay.Row ? r.ReplayedCode : std::string("-"));
  if (r.Valid) {
    line.append(" valid");
  } else {
    line.append(" invalid: ").append(r.Reason);
  }
  // A name or code from a foreign file may hold any byte: the line stays one printable line.
  for (char& c : line)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
  return line;
}

int RunVerifyCli(const std::string& path, std::ostream& out, std::ostream& err) {
  const TReplayReadResult read = ReadReplayFile(path);
  if (read.Error != TReplayError::None) {
    err << "wynball: " << path << ": " << read.Message << '\n';
    return 2;
  }
  const TVerifyResult result = VerifyReplay(read.Replay);
  out << VerifyLine(read.Replay, result) << '\n';
  return result.Valid ? 0 : 1;
}

}  // namespace wv
