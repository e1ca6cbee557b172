// Reads the picture and sound pack that the build generates and links into the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wv {

struct TPackPicture {
  std::string name;
  int width = 0, height = 0, patternWidth = 0, patternHeight = 0;
  bool transparent = false;
  uint8_t keyR = 0, keyG = 0, keyB = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

struct TPackSound {
  std::string name;
  std::vector<uint8_t> wave;  // a complete RIFF WAVE file
};

struct TPack {
  std::vector<TPackPicture> pictures;
  std::vector<TPackSound> sounds;
};

// Parses a pack; raises std::runtime_error for a damaged one.
TPack ParsePack(const uint8_t* data, size_t size);
// The pack the program carries, parsed once.
const TPack& EmbeddedPack();

}  // namespace wv
