// Standard MIDI file writing and checking.
#include "mus_midi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace gen::mus {

namespace {

// Writes v as a MIDI variable-length number: 7 bits per byte, most significant group first, with
// the top bit set on every byte but the last. For example, 200 is split into 0x48 (low bits) and
// 1, and is written as 0x81 0x48. Five bytes hold any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = uint8_t(v & 0x7F);
  while (v >>= 7) buf[n++] = uint8_t((v & 0x7F) | 0x80);
  while (n > 0) out.push_back(buf[--n]);
}

// MIDI chunk lengths and the tempo are big-endian, so this writes the high byte first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Clamps to 0..127 so a data byte never has its top bit set, which a reader would take for a
// status byte.
uint8_t Data7(int v) { return uint8_t(std::clamp(v, 0, 127)); }

}  // namespace

// The current event count becomes the event's order, which breaks ties in Encode's sort so events
// at the same tick and rank keep their insertion order.
void Track::Add(uint32_t tick, int rank, std::vector<uint8_t> bytes) {
  events_.push_back(Event{tick, rank, int(events_.size()), std::move(bytes)});
}

void Track::Note(uint32_t tick, uint32_t length, int channel, int key, int velocity) {
  // A zero length would put the note-off at the same tick as the note-on. Rank 1 sorts before rank
  // 2, so the release would come first and the note would never stop.
  if (length == 0) length = 1;
  const uint8_t ch = uint8_t(channel & 0x0F);
  // The velocity is at least 1 because a note-on with velocity 0 is read as a note-off.
  Add(tick, 2, {uint8_t(0x90 | ch), Data7(key), Data7(std::max(1, velocity))});
  // note-off written as note-on with velocity 0, so running status carries through whole passages
  Add(tick + length, 1, {uint8_t(0x90 | ch), Data7(key), 0});
}

void Track::Program(uint32_t tick, int channel, int program) {
  Add(tick, 0, {uint8_t(0xC0 | (channel & 0x0F)), Data7(program)});
}

void Track::Control(uint32_t tick, int channel, int controller, int value) {
  Add(tick, 0, {uint8_t(0xB0 | (channel & 0x0F)), Data7(controller), Data7(value)});
}

void Track::Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b{0xFF, type};
  PutVarLen(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  Add(tick, 0, std::move(b));
}

void Track::Tempo(uint32_t tick, double bpm) {
  // Microseconds per quarter note: 60,000,000 / bpm, so 140 bpm gives 428571. It is written as
  // three big-endian bytes.
  const uint32_t us = uint32_t(std::lround(60000000.0 / bpm));
  Meta(tick, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

void Track::Text(uint32_t tick, uint8_t type, const std::string& text) {
  Meta(tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Track::Encode(uint32_t endTick) const {
  // Works on a copy so Encode stays const; the sort orders by tick, then rank, then insertion
  // order.
  std::vector<Event> ev = events_;
  std::sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.order < b.order;
  });
  std::vector<uint8_t> body;
  // the track name goes first, at time 0
  body.push_back(0);
  body.insert(body.end(), {0xFF, 0x03});
  PutVarLen(body, uint32_t(name_.size()));
  body.insert(body.end(), name_.begin(), name_.end());
  uint32_t now = 0;
  int running = -1;
  for (const Event& e : ev) {
    // Deltas are never negative because the events are sorted by tick.
    PutVarLen(body, e.tick - now);
    now = e.tick;
    const uint8_t status = e.bytes[0];
    if (status >= 0xF0) {
      running = -1;  // meta and system events cancel running status
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    } else if (status == running) {
      body.insert(body.end(), e.bytes.begin() + 1, e.bytes.end());
    } else {
      running = status;
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
  }
  // The end-of-track event falls at endTick if that is later than the last event; otherwise its
  // delta is 0.
  PutVarLen(body, std::max(endTick, now) - now);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> chunk{'M', 'T', 'r', 'k'};
  Put32(chunk, uint32_t(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

std::vector<uint8_t> WriteFile(uint16_t ppq, const std::vector<Track>& tracks, uint32_t endTick) {
  // Header: "MThd", length 6, format 1, then the track count and ticks per quarter as big-endian
  // 16-bit numbers.
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  out.push_back(uint8_t(tracks.size() >> 8));
  out.push_back(uint8_t(tracks.size()));
  out.push_back(uint8_t(ppq >> 8));
  out.push_back(uint8_t(ppq));
  for (const Track& t : tracks) {
    std::vector<uint8_t> c = t.Encode(endTick);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

// Walks the chunks as a player would and stops at the first problem, returning the summary with
// error set and any fields filled so far.
FileSummary ReadFile(const std::vector<uint8_t>& f) {
  FileSummary s;
  s.programs.assign(16, -1);
  size_t p = 0;
  auto need = [&](size_t n) { return p + n <= f.size(); };
  auto u32 = [&]() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | f[p++];
    return v;
  };
  auto u16 = [&]() {
    const uint32_t v = (uint32_t(f[p]) << 8) | f[p + 1];
    p += 2;
    return v;
  };
  // 14 bytes are the "MThd" tag, the length and the three 16-bit header fields.
  if (!need(14) || std::string(f.begin(), f.begin() + 4) != "MThd") return s.error = "no header", s;
  p = 4;
  if (u32() != 6) return s.error = "bad header length", s;
  s.format = int(u16());
  const int declared = int(u16());
  s.ppq = int(u16());
  // A division with the top bit set means SMPTE timing, which this reader rejects along with zero.
  if (s.ppq <= 0 || s.ppq >= 0x8000) return s.error = "bad division", s;

  // One tempo map for all tracks, keyed by absolute tick; a later change at the same tick replaces
  // an earlier one.
  std::map<uint32_t, uint32_t> tempo;  // tick -> microseconds per quarter note
  for (int t = 0; t < declared; ++t) {
    if (!need(8) || std::string(f.begin() + long(p), f.begin() + long(p) + 4) != "MTrk")
      return s.error = "missing track chunk", s;
    p += 4;
    const uint32_t len = u32();
    if (!need(len)) return s.error = "track chunk runs past the end", s;
    const size_t end = p + len;
    uint32_t tick = 0;
    int running = -1;
    bool ended = false;
    std::map<int, int> sounding;  // channel*128+key -> count
    // Reads at most four bytes (28 bits); it fails at the chunk end or if a fourth byte still has
    // the continuation bit.
    auto varlen = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = f[p++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    while (p < end && !ended) {
      uint32_t delta;
      if (!varlen(delta)) return s.error = "bad delta time", s;
      tick += delta;
      // A byte without the top bit is data, so p is not advanced and the last status is reused.
      uint8_t status = f[p];
      if (status & 0x80) {
        ++p;
      } else {
        if (running < 0) return s.error = "data byte without status", s;
        status = uint8_t(running);
      }
      // Meta events cancel running status, as Encode assumes when writing.
      if (status == 0xFF) {
        running = -1;
        if (p >= end) return s.error = "cut meta event", s;
        const uint8_t type = f[p++];
        uint32_t n;
        if (!varlen(n) || p + n > end) return s.error = "bad meta length", s;
        if (type == 0x51) {
          if (n != 3) return s.error = "bad tempo event", s;
          tempo[tick] = (uint32_t(f[p]) << 16) | (uint32_t(f[p + 1]) << 8) | f[p + 2];
        }
        if (type == 0x2F) ended = true;
        p += n;
      } else if (status == 0xF0 || status == 0xF7) {
        running = -1;
        uint32_t n;
        if (!varlen(n) || p + n > end) return s.error = "bad sysex length", s;
        p += n;
      } else if (status >= 0xF0) {
        return s.error = "unexpected system message", s;
      } else {
        running = status;
        const int kind = status & 0xF0, ch = status & 0x0F;
        // Program change and channel pressure carry one data byte; every other channel message
        // carries two.
        const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (p + size_t(count) > end) return s.error = "cut channel message", s;
        for (int i = 0; i < count; ++i)
          if (f[p + size_t(i)] & 0x80) return s.error = "status byte where data expected", s;
        const int a = f[p], b = count == 2 ? f[p + 1] : 0;
        p += size_t(count);
        // A note-on with velocity 0 is handled as a note-off, as Note writes its releases.
        if (kind == 0x90 && b > 0) {
          if (sounding[ch * 128 + a] > 0) return s.error = "note struck again while sounding", s;
          ++sounding[ch * 128 + a];
          ++s.notes;
        } else if (kind == 0x80 || kind == 0x90) {
          if (sounding[ch * 128 + a] <= 0) return s.error = "note-off without note-on", s;
          --sounding[ch * 128 + a];
        } else if (kind == 0xC0) {
          s.programs[size_t(ch)] = a;
        }
      }
    }
    if (!ended) return s.error = "track without end-of-track", s;
    // End-of-track must be the last event in the chunk.
    if (p != end) return s.error = "bytes after end-of-track", s;
    for (const auto& kv : sounding)
      if (kv.second != 0) return s.error = "note left sounding", s;
    // Each track counts from tick 0, so the file's length is the largest end tick over all tracks.
    s.lastTick = std::max(s.lastTick, tick);
    ++s.tracks;
  }
  if (p != f.size()) return s.error = "trailing bytes", s;

  // playing time: walk the tempo map up to the last tick (500000 us per quarter until told otherwise)
  double us = 0.0;
  uint32_t at = 0, perQuarter = 500000;
  // Adds ticks × microseconds per quarter / ppq for each stretch between tempo changes. With ppq
  // 480, 960 ticks at 500000 give 1,000,000 µs, which is one second. Changes at or after lastTick
  // are ignored.
  for (const auto& kv : tempo) {
    if (kv.first >= s.lastTick) break;
    us += double(kv.first - at) * perQuarter / s.ppq;
    at = kv.first;
    perQuarter = kv.second;
  }
  us += double(s.lastTick - at) * perQuarter / s.ppq;
  s.seconds = us / 1e6;
  return s;
}

}  // namespace gen::mus
