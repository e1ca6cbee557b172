/*
 * Walks a Standard MIDI File's bytes without building anything from them. MidiFileProblem checks
 * the header chunk, then steps from chunk to chunk and hands each MTrk chunk's bytes to
 * TrackProblem, which checks its events up to the end-of-track meta event. The first problem found
 * is returned as text together with the track number, and big-endian fields are read through Be32
 * and Be16.
 */
#include "common/midifile.h"

#include <cstring>

namespace wv {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Reads a variable-length quantity of at most four bytes. False when it runs past end or is
// longer than four bytes.
bool ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
  // Each byte adds seven bits, and its high bit is set while more bytes follow: 0x81 0x00 gives
  // 128. Four bytes hold at most 28 bits.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (p == end) return false;
    const uint8_t b = *p++;
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// One track's events, from after the chunk header to the chunk's end.
std::string TrackProblem(const uint8_t* p, const uint8_t* end) {
  uint8_t running = 0;
  while (p < end) {
    uint32_t delta = 0;
    if (!ReadVarLen(p, end, delta)) return "ungültige Zeitangabe";
    if (p == end) return "Spur endet mitten in einem Ereignis";
    uint8_t status = *p;
    // A byte without its high bit reuses the last channel status (running status). Meta and SysEx
    // events clear it, so a data byte right after them is rejected.
    if (status & 0x80) {
      ++p;
    } else if (running == 0) {
      return "Datenbyte ohne Status";
    } else {
      status = running;
    }
    if (status < 0xF0) {
      running = status;
      // Program change and channel pressure carry one data byte; other channel messages carry two.
      const int data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      for (int i = 0; i < data; ++i) {
        if (p == end) return "Spur endet mitten in einem Ereignis";
        if (*p++ & 0x80) return "ungültiges Datenbyte";
      }
    } else if (status == 0xFF) {
      running = 0;
      if (p == end) return "Spur endet mitten in einem Meta-Ereignis";
      const uint8_t type = *p++;
      uint32_t length = 0;
      // The length is checked against the bytes left before p moves past them.
      if (!ReadVarLen(p, end, length) || length > uint32_t(end - p)) return "ungültige Länge eines Meta-Ereignisses";
      if (type == 0x51 && length != 3) return "ungültige Tempoangabe";
      p += length;
      // End of track must be the chunk's last event; reaching the chunk's end without it fails
      // below.
      if (type == 0x2F) return p == end ? std::string() : "Daten hinter dem Spurende";
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      uint32_t length = 0;
      if (!ReadVarLen(p, end, length) || length > uint32_t(end - p)) return "ungültige Länge eines SysEx-Ereignisses";
      p += length;
    } else {
      return "ungültiges Statusbyte";
    }
  }
  return "Spurende fehlt";
}

}  // namespace

std::string MidiFileProblem(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return "kein MIDI-Kopf";
  const uint32_t headerLength = Be32(data + 4);
  // size is at least 14 here, so size - 8 cannot wrap.
  if (headerLength < 6 || headerLength > size - 8) return "ungültiger MIDI-Kopf";
  const uint32_t format = Be16(data + 8), tracks = Be16(data + 10), division = Be16(data + 12);
  if (format > 2) return "unbekanntes MIDI-Format " + std::to_string(format);
  if (tracks == 0) return "keine Spuren";
  if (format == 0 && tracks != 1) return "Format 0 mit mehr als einer Spur";
  if (division == 0) return "ungültige Zeitbasis";
  size_t at = 8 + size_t(headerLength);
  uint32_t found = 0;
  while (found < tracks) {
    // Each chunk's length is checked against what is left, so at never passes size and these
    // subtractions cannot wrap. Bytes after the last announced track are not read.
    if (size - at < 8) return "nur " + std::to_string(found) + " von " + std::to_string(tracks) + " Spuren vorhanden";
    const uint32_t length = Be32(data + at + 4);
    if (length > size - at - 8) return "Spur " + std::to_string(found + 1) + " ist abgeschnitten";
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      const std::string problem = TrackProblem(data + at + 8, data + at + 8 + length);
      if (!problem.empty()) return "Spur " + std::to_string(found + 1) + ": " + problem;
      ++found;
    }
    at += 8 + size_t(length);  // chunks of other kinds are skipped
  }
  return {};
}

}  // namespace wv
