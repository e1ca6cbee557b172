// A small standard-MIDI-file writer (format 1, one chunk per track) and a reader that checks a
// written file and measures how long it plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen::mus {

// One track: events are collected in any order and sorted by time when encoded. At equal times
// meta events, program and controller changes come first, then note-offs, then note-ons, so a
// repeated note is released before it is struck again.
class Track {
 public:
  explicit Track(std::string name) : name_(std::move(name)) {}

  void Note(uint32_t tick, uint32_t length, int channel, int key, int velocity);
  void Program(uint32_t tick, int channel, int program);
  void Control(uint32_t tick, int channel, int controller, int value);
  void Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data);
  void Tempo(uint32_t tick, double bpm);
  void Text(uint32_t tick, uint8_t type, const std::string& text);

  // The track chunk's bytes ("MTrk", length, events with running status, end of track at `endTick`
  // or after the last event, whichever is later).
  std::vector<uint8_t> Encode(uint32_t endTick) const;

 private:
  struct Event {
    uint32_t tick;
    int rank;   // 0 meta/control, 1 note-off, 2 note-on
    int order;  // insertion order, keeps the sort stable
    std::vector<uint8_t> bytes;
  };
  void Add(uint32_t tick, int rank, std::vector<uint8_t> bytes);
  std::string name_;
  std::vector<Event> events_;
};

// A format-1 file: header with `ppq` ticks per quarter note, then the tracks.
std::vector<uint8_t> WriteFile(uint16_t ppq, const std::vector<Track>& tracks, uint32_t endTick);

// What the reader found in a file. `error` is empty when the file is well formed.
struct FileSummary {
  std::string error;
  int format = -1, tracks = 0, ppq = 0;
  uint32_t lastTick = 0;
  double seconds = 0.0;  // playing time up to the last end-of-track, following the tempo map
  int notes = 0;
  std::vector<int> programs;  // program of each channel 0..15, -1 if never set
};
FileSummary ReadFile(const std::vector<uint8_t>& file);

}  // namespace gen::mus
