// Inside the rules library: the little-endian byte writer and reader of the recording format,
// and the one walk over a round's start state that both use, field by field.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rules/replay.h"

namespace wv {
namespace replay_fields {


// Limits that keep a damaged or hostile file from costing unbounded memory or time. A payload
// needs at least two bytes per frame, so 16 MiB holds hours of play at any real frame rate.
// At most this many frames (with the events, 96 MiB in memory at most): over nine hours at 240
// frames a second, a day and a half at 60.
inline constexpr uint64_t kMaxFrames = 8u << 20;
inline constexpr uint32_t kMaxPayloadBytes = 16u << 20;
inline constexpr uint64_t kMaxFileBytes = 64u << 20;
inline constexpr int32_t kMaxFrameRate = 100000;
inline constexpr double kMaxMagnitude = 1e9;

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
  io(t.FrameRate), io(t.Ticks), io(t.MeasureStart), io(t.ClockPeriodStart);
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


// A number as the reasons print it.
inline std::string Fmt(double v) {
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

}  // namespace replay_fields
}  // namespace wv
