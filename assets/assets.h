// The generator's contract: every picture and sound of the game is made here, at build time,
// and written into one pack that the program links in. The music is written as a MIDI file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// One picture, as the game's picture list holds it. Pixels are 0x00RRGGBB, row by row.
struct Picture {
  std::string name;
  int width = 0, height = 0;
  int patternWidth = 0, patternHeight = 0;  // 0 = the whole width / height
  bool transparent = false;
  uint8_t keyR = 0, keyG = 0, keyB = 0;      // the colour key, when transparent
  std::vector<uint32_t> pixels;
};

// One sound effect: uncompressed PCM exactly as in a WAVE file's data chunk
// (8-bit samples unsigned, 16-bit samples signed little-endian, channels interleaved).
struct Sound {
  std::string name;
  int channels = 1;
  int bits = 8;
  int rate = 22050;
  std::vector<uint8_t> data;
};

// All 20 pictures, in the picture list's order.
std::vector<Picture> MakeAllPictures();
// All 8 sounds, in the sound list's order.
std::vector<Sound> MakeAllSounds();
// The background music as a standard MIDI file.
std::vector<uint8_t> MakeMusic();
// The application icon at size x size pixels: straight RGBA, row by row.
std::vector<uint8_t> MakeIcon(int size);

}  // namespace gen
