#include "replay/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/files.h"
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
void Visit(IO& io, TRoundStart& s) {
  io(s.RandomState);
  Visit(io, s.Flyer);
  Visit(io, s.Balls);
  Visit(io, s.Sparks);
  io(s.Broomchange.Cooldown), io(s.Broomchange.BoardTime), io(s.Broomchange.Current);
  io(s.Clock), io(s.Score), io(s.SecondsPlayed), io(s.Paused), io(s.MusicOn), io(s.ShowFps);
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

// What a started round always looks like: 120 seconds, no points, the flyer at its start. A file
// that starts elsewhere proves nothing about the round it claims.
std::string StartDifferences(const TRoundStart& s) {
  const TFlyer& f = s.Flyer;
  const TBroomParams& b0 = kBrooms[0];
  std::string d;
  if (s.Clock != 120 || s.Score != 0 || s.SecondsPlayed != 0) d += "Uhr/Punkte am Start";
  const bool flyerAtStart = f.X == 2000.0 && f.Y == 0.0 && f.SpeedX == 0 && f.SpeedY == 0 && f.FrameRate == 0 &&
                            f.Broom.Index == b0.Index && f.Broom.BaseMaxSpeed == b0.BaseMaxSpeed &&
                            f.Broom.BaseAcceleration == b0.BaseAcceleration &&
                            f.Broom.BaseFriction == b0.BaseFriction && f.Frame == 0 && f.LastFrame == 5 &&
                            f.FrameTick == 0 && f.Contact == 4 && !f.Carrying && f.FacingRight &&
                            f.Invulnerable == 0;
  if (!flyerAtStart) d += std::string(d.empty() ? "" : ", ") + "Flieger am Start";
  bool ballsAtStart = s.Balls.GoalFade == 0 && s.Balls.GlintFrame == 0 && s.Balls.GlintTick == 0 &&
                      s.Balls.Burst.Active == 0;
  for (const TBallRecord& b : s.Balls.Balls)
    ballsAtStart = ballsAtStart && b.Free == 1 && b.X >= 0 && b.X < 4000 && b.Y >= 0 && b.Y < 2000 &&
                   b.X == std::trunc(b.X) && b.Y == std::trunc(b.Y);
  if (!ballsAtStart) d += std::string(d.empty() ? "" : ", ") + "Bälle am Start";
  return d.empty() ? d : "Startzustand ist keiner einer Runde (" + d + ")";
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

void TReplay::Begin(const TRoundRefs& r) {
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
  States.clear();
  Millis.clear();
  Events.clear();
  FinalScore = 0;
  Row.reset();
  haveRate_ = false;
}

void TReplay::AddFrame(const TDXInputStates& states, int32_t rate, uint32_t millis) {
  if (!haveRate_ || rate != lastRate_) {
    Events.push_back({uint32_t(States.size()), TReplayEventKind::Rate, rate});
    lastRate_ = rate;
    haveRate_ = true;
  }
  States.push_back(StateBits(states));
  Millis.push_back(millis);
}

void TReplay::AddTick() { Events.push_back({uint32_t(States.size()), TReplayEventKind::Tick, 0}); }

void TReplay::AddKey(uint16_t key) { Events.push_back({uint32_t(States.size()), TReplayEventKind::Key, key}); }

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

std::vector<uint8_t> EncodeReplay(const TReplay& replay) {
  TWriter w;
  TRoundStart start = replay.Start;
  Visit(w, start);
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
    if (e.Kind != TReplayEventKind::Tick) w.SVar(e.Value);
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
  const std::vector<uint8_t>& payload = w.Bytes;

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
    if (kind < 1 || kind > 3) return false;
    e.Kind = TReplayEventKind(kind);
    e.Value = e.Kind == TReplayEventKind::Tick ? 0 : r.SVar();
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
    return fail(TReplayError::OtherFormat, "Aufzeichnungsformat " + std::to_string(format) +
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

namespace {

// Writes bytes to a new unique temporary file in dir and flushes it to disk; returns its path.
std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target) {
  std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/.wynball-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("'" + target + "' kann nicht geschrieben werden: " + SystemErrorText(errno));
  ::fchmod(fd, 0644);
  int err = WriteAll(fd, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmpl.c_str());
    throw std::runtime_error("'" + target + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  return tmpl;
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string dir = DirName(path);
  const std::string tmp = WriteTemporary(dir, bytes, path);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  SyncFolder(dir);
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
    // File systems without hard links: take the first free name (checked, then renamed).
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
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
  const TRoundStart& s = replay_.Start;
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
  Rng().Seed(s.RandomState);
}

TReplayCursor::TItem TReplayCursor::Next() {
  TItem item;
  const size_t frames = std::min(replay_.States.size(), replay_.Millis.size());
  while (frame_ < frames) {
    if (event_ < replay_.Events.size() && replay_.Events[event_].Frame <= frame_) {
      const TReplayEvent& e = replay_.Events[event_++];
      item.Frame = uint32_t(frame_);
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

TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world) {
  const uint32_t before = Rng().State();
  TReplayWorld local;
  TReplayWorld& w = world ? *world : local;
  const TRoundRefs refs = w.Refs();
  TReplayCursor cursor(replay);
  cursor.Restore(refs);
  TVerifyResult out;
  bool ended = false;
  uint32_t endFrame = 0;
  for (;;) {
    const TReplayCursor::TItem item = cursor.Next();
    if (item.Kind == TReplayCursor::TKind::End) break;
    if (item.Kind == TReplayCursor::TKind::Tick) {
      SimulateClockTick(refs);
    } else if (item.Kind == TReplayCursor::TKind::Key) {
      SimulateRoundKey(refs, item.Key);
    } else {
      ++out.FramesRun;
      if (SimulateRoundFrame(refs, item.Rate, item.States).RoundOver) {
        ended = true;
        endFrame = item.Frame;
        break;
      }
    }
  }
  out.EndRandomState = Rng().State();
  Rng().Seed(before);

  out.ReplayedScore = w.Score;
  std::string d;
  const std::string start = StartDifferences(replay.Start);
  if (!start.empty()) AddDifference(d, start);
  const size_t frames = replay.States.size();
  if (!ended) {
    AddDifference(d, "Runde endet nicht in den " + std::to_string(frames) + " aufgezeichneten Bildern");
  } else if (size_t(endFrame) + 1 != frames) {
    AddDifference(d, "Runde endet nach Bild " + std::to_string(endFrame + 1) + " statt nach Bild " +
                         std::to_string(frames));
  }
  if (w.Score != replay.FinalScore)
    AddDifference(d, "Punkte aufgezeichnet " + std::to_string(replay.FinalScore) + ", nachgespielt " +
                         std::to_string(w.Score));
  if (replay.Row) {
    const TReplayRow& row = *replay.Row;
    MakeScoreCode(row.Name, w.Score, out.ReplayedCode);
    if (row.Score != w.Score)
      AddDifference(d, "Tabellenzeile nennt " + std::to_string(row.Score) + " Punkte");
    if (row.Code != out.ReplayedCode) AddDifference(d, "gespeicherter Code " + row.Code + " passt nicht");
  }
  out.Valid = d.empty();
  out.Differences = d;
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
    line.append(" invalid: ").append(r.Differences);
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
