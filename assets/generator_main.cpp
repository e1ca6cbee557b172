// Build-time generator: writes the picture and sound pack that the program links in, the music
// file, and on request a PNG preview of every picture and a WAVE file of every sound.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets.h"
#include "common/png.h"

namespace {

void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  Put16(out, uint32_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

std::vector<uint8_t> WaveFile(const gen::Sound& s) {
  std::vector<uint8_t> w;
  const uint32_t blockAlign = uint32_t(s.channels * s.bits / 8);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  Put32(w, uint32_t(36 + s.data.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  Put16(w, 1);  // PCM
  Put16(w, uint32_t(s.channels));
  Put32(w, uint32_t(s.rate));
  Put32(w, uint32_t(s.rate) * blockAlign);
  Put16(w, blockAlign);
  Put16(w, uint32_t(s.bits));
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, uint32_t(s.data.size()));
  w.insert(w.end(), s.data.begin(), s.data.end());
  return w;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// The icon for Windows (the program's resources and the installer): 16, 32 and 48 pixels as
// 32-bit bitmaps with alpha, which every version shows, and 256 pixels as the PNG file already
// written, as Windows keeps its large icons.
std::vector<uint8_t> IconFile(const std::string& png256) {
  std::ifstream f(png256, std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::vector<std::vector<uint8_t>> images;
  const int sizes[] = {16, 32, 48};
  for (int size : sizes) {
    const std::vector<uint8_t> rgba = gen::MakeIcon(size);
    std::vector<uint8_t> dib;
    Put32(dib, 40);  // BITMAPINFOHEADER
    Put32(dib, uint32_t(size));
    Put32(dib, uint32_t(size * 2));  // the colour rows and the mask rows
    Put16(dib, 1);
    Put16(dib, 32);
    for (int i = 0; i < 6; ++i) Put32(dib, 0);
    for (int y = size - 1; y >= 0; --y)  // bottom row first, blue green red alpha
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
        dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
      }
    const size_t maskRow = size_t((size + 31) / 32 * 4);
    dib.insert(dib.end(), maskRow * size_t(size), 0);  // all shown: the alpha decides
    images.push_back(std::move(dib));
  }
  images.push_back(png);
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, uint32_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = i < 3 ? sizes[i] : 256;
    Put8(out, uint32_t(size & 0xFF));  // 256 is written as 0
    Put8(out, uint32_t(size & 0xFF));
    Put8(out, 0);
    Put8(out, 0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, uint32_t(images[i].size()));
    Put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pack, music, preview, icons;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pack")) pack = argv[i + 1];
    else if (!std::strcmp(argv[i], "--music")) music = argv[i + 1];
    else if (!std::strcmp(argv[i], "--preview")) preview = argv[i + 1];
    else if (!std::strcmp(argv[i], "--icons")) icons = argv[i + 1];
  }
  if (pack.empty() && music.empty() && preview.empty() && icons.empty()) {
    std::fprintf(stderr, "usage: wynball_assetgen [--pack FILE] [--music FILE] [--preview DIR] [--icons DIR]\n");
    return 2;
  }
  // The application icon: icon-N.png for the desktop's icon theme, and window-icon.rgba (u32 width,
  // u32 height, then RGBA rows), the same drawing at 128 pixels, which the program links in.
  if (!icons.empty()) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
      const std::string file = icons + "/icon-" + std::to_string(size) + ".png";
      if (!wv::WritePngRgba(file, size, size, gen::MakeIcon(size))) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
      }
    }
    std::vector<uint8_t> raw;
    Put32(raw, 128);
    Put32(raw, 128);
    const std::vector<uint8_t> rgba = gen::MakeIcon(128);
    raw.insert(raw.end(), rgba.begin(), rgba.end());
    if (!WriteFile(icons + "/window-icon.rgba", raw)) {
      std::fprintf(stderr, "cannot write %s/window-icon.rgba\n", icons.c_str());
      return 1;
    }
    if (!WriteFile(icons + "/wynball.ico", IconFile(icons + "/icon-256.png"))) {
      std::fprintf(stderr, "cannot write %s/wynball.ico\n", icons.c_str());
      return 1;
    }
  }

  const std::vector<gen::Picture> pictures = gen::MakeAllPictures();
  const std::vector<gen::Sound> sounds = gen::MakeAllSounds();

  // Pack layout (little-endian): "WVPK", u32 count, then per entry u8 kind (0 picture, 1 sound),
  // u16 name length, name; a picture: i32 width, height, pattern width, pattern height,
  // u8 transparent, u8 key r, g, b, then width*height*3 bytes RGB; a sound: u32 length, WAVE file.
  std::vector<uint8_t> out{'W', 'V', 'P', 'K'};
  Put32(out, uint32_t(pictures.size() + sounds.size()));
  for (const gen::Picture& p : pictures) {
    if (p.pixels.size() != size_t(p.width) * size_t(p.height)) {
      std::fprintf(stderr, "picture %s: %zu pixels for %dx%d\n", p.name.c_str(), p.pixels.size(),
                   p.width, p.height);
      return 1;
    }
    Put8(out, 0);
    PutName(out, p.name);
    Put32(out, uint32_t(p.width));
    Put32(out, uint32_t(p.height));
    Put32(out, uint32_t(p.patternWidth));
    Put32(out, uint32_t(p.patternHeight));
    Put8(out, p.transparent ? 1 : 0);
    Put8(out, p.keyR);
    Put8(out, p.keyG);
    Put8(out, p.keyB);
    for (uint32_t c : p.pixels) {
      Put8(out, (c >> 16) & 0xFF);
      Put8(out, (c >> 8) & 0xFF);
      Put8(out, c & 0xFF);
    }
  }
  for (const gen::Sound& s : sounds) {
    Put8(out, 1);
    PutName(out, s.name);
    std::vector<uint8_t> wave = WaveFile(s);
    Put32(out, uint32_t(wave.size()));
    out.insert(out.end(), wave.begin(), wave.end());
  }
  if (!pack.empty() && !WriteFile(pack, out)) {
    std::fprintf(stderr, "cannot write %s\n", pack.c_str());
    return 1;
  }
  if (!music.empty() && !WriteFile(music, gen::MakeMusic())) {
    std::fprintf(stderr, "cannot write %s\n", music.c_str());
    return 1;
  }
  if (!preview.empty()) {
    for (const gen::Picture& p : pictures) {
      std::vector<uint8_t> rgb;
      rgb.reserve(p.pixels.size() * 3);
      for (uint32_t c : p.pixels) {
        rgb.push_back((c >> 16) & 0xFF);
        rgb.push_back((c >> 8) & 0xFF);
        rgb.push_back(c & 0xFF);
      }
      wv::WritePng(preview + "/" + p.name + ".png", p.width, p.height, rgb);
    }
    for (const gen::Sound& s : sounds) WriteFile(preview + "/" + s.name + ".wav", WaveFile(s));
  }
  return 0;
}
