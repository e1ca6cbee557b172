/*
 * Turns a TReplay into a file image and back. EncodeReplayPayload writes the round start, the
 * session and its seed, the per-frame input and time columns as runs, the events with frame
 * deltas, the final score and an optional row. EncodeReplay packs that payload with zlib at level
 * 9 and puts a 24-byte header with a CRC-32 in front of it. DecodeReplay checks the header in a
 * fixed order before DecodeReplayPayload reads the fields in the encoder's order and refuses
 * values a round cannot hold. Any change to that field order has to be made on both sides, and it
 * changes every ReplayPayloadDigest.
 */
#include "rules/replay_format.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/sha256.h"
#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;
namespace {

// A column of per-frame values as runs: each entry is the value shifted left by one, its low bit
// set when a count of further repeats (less one) follows.
template <class Get>
void WriteRuns(TWriter& w, size_t count, Get get) {
  // Example: the values 5, 5, 5, 7 give the entry 11 (5 shifted left, low bit set) and the count 1
  // (three values less two), then the entry 14 for the single 7. The count is stored less two
  // because a flagged entry always stands for at least two values.
  for (size_t i = 0; i < count;) {
    const uint64_t v = get(i);
    size_t n = 1;
    while (i + n < count && get(i + n) == v) ++n;
    w.Var(v << 1 | (n > 1 ? 1 : 0));
    if (n > 1) w.Var(n - 2);
    i += n;
  }
}

// Reads count values written by WriteRuns, handing each to put (false: a value no frame can hold).
template <class Put>
bool ReadRuns(TReader& r, uint64_t count, Put put) {
  for (uint64_t done = 0; done < count;) {
    const uint64_t entry = r.Var();
    if (!r.Ok()) return false;
    uint64_t n = 1;
    if (entry & 1) {
      n = r.Var() + 2;
      // A run that would go past count is refused, so a damaged count can never make put receive
      // more than count values.
      if (!r.Ok() || n > count - done) return false;
    }
    for (uint64_t k = 0; k < n; ++k)
      if (!put(entry >> 1)) return false;
    done += n;
  }
  return true;
}

// --- values a round can hold; anything else is a damaged file (and could upset the simulation)

bool Sane(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

bool SaneParticle(const TParticle& p) {
  return p.Age >= 0 && p.Big <= 1 && p.Alive <= 1 && Sane(p.SpeedX) && Sane(p.SpeedY) && Sane(p.X) && Sane(p.Y);
}

// Checks only each value's range, so a damaged file cannot feed the simulation absurd numbers.
// Whether the values fit together is a separate check.
bool SaneStart(const TRoundStart& s) {
  const TFlyer& f = s.Flyer;
  bool ok = f.FrameRate >= 0 && f.FrameRate <= kMaxFrameRate && Sane(f.Friction) && Sane(f.Acceleration) &&
            Sane(f.MaxSpeed) && f.Broom.Index <= 2 && Sane(f.Broom.BaseMaxSpeed) &&
            Sane(f.Broom.BaseAcceleration) && Sane(f.Broom.BaseFriction) && Sane(f.X) && Sane(f.Y) &&
            Sane(f.SpeedX) && Sane(f.SpeedY) && f.Contact <= 4 && f.Invulnerable >= 0 && f.Invulnerable <= 200 &&
            f.Blood.Active <= 1;
  for (const TParticle& p : f.Blood.Particles) ok = ok && SaneParticle(p);
  // Each of the four ball slots must hold its fixed kind, in this order.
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

}  // namespace

std::vector<uint8_t> EncodeReplayPayload(const TReplay& replay) {
  TWriter w;
  // Visit also fills objects when reading, so it works on a mutable object. A copy lets the const
  // replay be written; seed, finalScore and row are copied for the same reason.
  TRoundStart start = replay.Start;
  Visit(w, start);
  w.Text(replay.Session);
  uint32_t seed = replay.SessionSeed;
  w(seed);
  // Columns compress far better than interleaved records: held keys repeat, frame times jitter
  // around one value, and the events are few. Each column is run-length coded, so a long stretch
  // of equal frames (a paused round, nothing held) takes a few bytes however long it lasts.
  const size_t frames = replay.States.size();
  w.Var(frames);
  WriteRuns(w, frames, [&](size_t i) { return replay.States[i]; });
  // When Millis is shorter than States, the missing times are written as 0, so both columns hold
  // exactly frames values, as the decoder expects.
  WriteRuns(w, frames, [&](size_t i) { return uint64_t(i < replay.Millis.size() ? replay.Millis[i] : 0); });
  w.Var(replay.Events.size());
  uint32_t previous = 0;
  for (const TReplayEvent& e : replay.Events) {
    // Frames are stored as differences from the previous event. The decoder adds them back and
    // refuses any total above the frame count.
    w.Var(e.Frame - previous);
    previous = e.Frame;
    w.U8(uint8_t(e.Kind));
    // Rate events carry only a value, Key events a value and At, and every other kind only At.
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

// The length is checked first; an empty name passes.
bool ValidSessionName(std::string_view session) {
  if (session.size() > kMaxSessionBytes) return false;
  for (const char c : session)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::vector<uint8_t> EncodeReplay(const TReplay& replay) {
  const std::vector<uint8_t> payload = EncodeReplayPayload(replay);

  // compressBound is zlib's worst case. compress2 then lowers packedSize to the bytes it actually
  // wrote.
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
  // The finished header fills the 24 bytes left free at the front.
  std::copy(h.Bytes.begin(), h.Bytes.end(), out.begin());
  return out;
}

bool DecodeReplayPayload(const uint8_t* data, size_t size, TReplay& replay) {
  TReader r(data, size);
  Visit(r, replay.Start);
  // The start is checked for sane values before anything after it is read.
  if (!r.Ok() || !SaneStart(replay.Start)) return false;
  replay.Session = r.Text(kMaxSessionBytes);
  r(replay.SessionSeed);
  if (!r.Ok() || !ValidSessionName(replay.Session)) return false;
  const uint64_t frames = r.Var();
  if (!r.Ok() || frames > kMaxFrames) return false;
  replay.States.clear();
  replay.Millis.clear();
  if (!ReadRuns(r, frames, [&](uint64_t v) {
        // A set bit at kInputStateCount or above would be an input state that does not exist.
        if (v >> kInputStateCount) return false;
        replay.States.push_back(v);
        return true;
      }))
    return false;
  if (!ReadRuns(r, frames, [&](uint64_t v) {
        if (v > 0xFFFFFFFFu) return false;
        replay.Millis.push_back(uint32_t(v));
        return true;
      }))
    return false;
  const uint64_t events = r.Var();
  // Each event needs at least two bytes: a frame delta of at least one byte and its kind byte. A
  // count above half the remaining bytes therefore cannot be real, and this bounds the resize
  // before any event is read.
  if (!r.Ok() || events > r.Left() / 2) return false;
  replay.Events.resize(size_t(events));
  uint64_t frame = 0;
  for (TReplayEvent& e : replay.Events) {
    frame += r.Var();
    // An event may sit on frame == frames, that is after the last recorded frame.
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
    // Values are range-checked after reading, so a Rate must lie within 0 to kMaxFrameRate and a
    // Key within 0 to 255.
    if (e.Kind == TReplayEventKind::Rate && (e.Value < 0 || e.Value > kMaxFrameRate)) return false;
    if (e.Kind == TReplayEventKind::Key && (e.Value < 0 || e.Value > 255)) return false;
  }
  r(replay.FinalScore);
  const uint8_t hasRow = r.U8();
  if (hasRow > 1) return false;
  // Cleared so that a reused TReplay never keeps the row of an earlier decode.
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
  // Trailing bytes make the payload invalid, so one payload stands for exactly one replay.
  return r.Ok() && r.AtEnd();
}

TReplayReadResult DecodeReplay(const uint8_t* data, size_t size) {
  TReplayReadResult out;
  auto fail = [&](TReplayError e, std::string message) {
    out.Error = e;
    out.Message = std::move(message);
    return std::move(out);
  };
  // The magic is checked first, so any other file gets NotAReplay rather than a length message.
  if (size < 8 || std::memcmp(data, kReplayMagic, 8) != 0)
    return fail(TReplayError::NotAReplay, "keine Wynball-Aufzeichnung");
  if (size < kReplayHeaderBytes)
    return fail(TReplayError::CutShort, "Aufzeichnung ist abgeschnitten (" + std::to_string(size) + " Bytes)");
  // Reads bytes 8 to 23: the two versions, the two lengths and the stored CRC.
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
                          " ist veraltet: es stammt von älteren Spielregeln; dieses Programm liest nur Format " +
                          std::to_string(kReplayFormatVersion)
                    : "Aufzeichnungsformat " + std::to_string(format) +
                          " kann dieses Programm nicht lesen (es kennt Format " +
                          std::to_string(kReplayFormatVersion) + ")");
  // The file must be exactly header plus packed length. With packedSize 1000 the file must be 1024
  // bytes: 1023 is cut short, 1025 is damaged by one byte too many.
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
  // An empty payload is treated as damaged without calling uncompress.
  const int z = payloadSize == 0 ? Z_DATA_ERROR
                                 : uncompress(payload.data(), &got, data + kReplayHeaderBytes, uLong(packedSize));
  // Output shorter than the declared length is damage too.
  if (z != Z_OK || got != payloadSize)
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (gepackte Daten unlesbar)");
  // The rules version is checked only after the file has proved intact. A damaged file from other
  // rules is therefore reported as damaged, and OtherRules means a sound file made under other
  // rules.
  if (rules != kRulesVersion)
    return fail(TReplayError::OtherRules, "Aufzeichnung stammt von anderen Spielregeln (Regelversion " +
                                              std::to_string(rules) + ", dieses Programm " +
                                              std::to_string(kRulesVersion) + ")");
  if (!DecodeReplayPayload(payload.data(), payload.size(), out.Replay))
    return fail(TReplayError::Damaged, "Aufzeichnung ist beschädigt (unmögliche Werte)");
  return out;
}

}  // namespace wv
