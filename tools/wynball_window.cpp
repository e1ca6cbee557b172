// Reads a dump of the game's real window (made with `xwd -id WINDOW`) and says what the player
// sees there, for the end-to-end tests and for looking at it as a PNG:
//   wynball_window DUMP [--png OUT.png] [--menu N] [--fit 1 | --whole 1] [--picture OUT.rgb]
// Prints one line:
//   window W H frame X Y W H scale S lit L outside O picture X Y W H [menu M] [sharp P]
// frame: where the 640 x 480 picture belongs (the largest whole scale that fits, centred; with
// --fit, the largest 4:3 box, and scale is the whole factor it is enlarged by before filtering;
// without either option, as the game's automatic scaling decides for the window's size);
// lit: per mille of the frame's pixels that are not black; outside: pixels outside the frame
// that are not black; picture: the box around all pixels that are not black (0 0 0 0: none);
// menu: per mille of the frame's pixels that equal the main menu with entry N selected, as the
// game scales it to a window of this size (with --fit: drawn the game's way by SDL's software
// renderer, compared within a small tolerance); sharp (with --fit and --menu): per mille of the
// frame's pixels equal to the nearest pixel of the unscaled menu.
// --picture (whole steps only) writes the 640 x 480 picture in the frame, one pixel of each
// scaled block, as raw RGB, so two dumps at any size or scale can be compared byte for byte.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/png.h"
#include "shell/form.h"

namespace {

using namespace wv;
namespace fs = std::filesystem;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// One colour channel of a pixel by its mask, widened to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

// A window dump in true colour (24 or 32 bits a pixel, either byte order).
bool ReadXwd(const std::string& path, Image& image, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 100) return why = "too short for a window dump", false;
  const uint32_t headerSize = Big32(b, 0), version = Big32(b, 4), format = Big32(b, 8);
  const uint32_t width = Big32(b, 16), height = Big32(b, 20), byteOrder = Big32(b, 28);
  const uint32_t bitsPerPixel = Big32(b, 44), bytesPerLine = Big32(b, 48);
  const uint32_t red = Big32(b, 56), green = Big32(b, 60), blue = Big32(b, 64), colours = Big32(b, 76);
  if (version != 7 || format != 2) return why = "not a colour window dump", false;
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return why = "not a true-colour dump", false;
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return why = "odd size", false;
  const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
  if (start + uint64_t(bytesPerLine) * height > b.size() || bytesPerLine < width * (bitsPerPixel / 8))
    return why = "cut off", false;
  image.width = int(width);
  image.height = int(height);
  image.rgb.resize(size_t(width) * height * 3);
  const uint32_t bytes = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = size_t(start) + size_t(y) * bytesPerLine + size_t(x) * bytes;
      uint32_t pixel = 0;
      for (uint32_t k = 0; k < bytes; ++k)
        pixel |= uint32_t(b[at + k]) << (8 * (byteOrder == 0 ? k : bytes - 1 - k));
      uint8_t* out = &image.rgb[(size_t(y) * width + x) * 3];
      out[0] = Channel(pixel, red);
      out[1] = Channel(pixel, green);
      out[2] = Channel(pixel, blue);
    }
  return true;
}

bool Black(const uint8_t* p) { return p[0] <= 8 && p[1] <= 8 && p[2] <= 8; }

// The main menu with the given entry selected, as the game draws it: its 640 x 480 picture, and
// (fitW > 0) the picture a window of fitW x fitH shows with fitted scaling.
std::vector<uint8_t> MenuPicture(int selected, int fitW = 0, int fitH = 0, std::vector<uint8_t>* fitted = nullptr) {
  const fs::path scratch = fs::temp_directory_path() / ("wynball-window-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path back = fs::current_path();
  fs::current_path(scratch);  // no real highscore file is touched
  {  // a silent tune, so the music opens as it does beside the real program
    std::ofstream midi("wt.mid", std::ios::binary);
    const unsigned char tune[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    midi.write(reinterpret_cast<const char*>(tune), sizeof tune);
  }
  std::vector<uint8_t> rgb;
  {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    o.clock = [] { return uint32_t(100000); };
    TForm1 form(o);
    form.Load();
    form.DXTimerTimer(1);  // the start-up frame draws the menu
    form.GameMenue->Selected = uint8_t(selected);
    form.GameMenue->Draw(form.DXDraw, form.DXImageList);
    rgb = form.DXDraw.ScreenRgb();
    if (fitted) {
      form.DXDraw.SetScaling(TScaling::Fit);
      *fitted = form.DXDraw.WindowPictureRgb(fitW, fitH);
    }
  }
  fs::current_path(back);
  fs::remove_all(scratch);
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wynball_window DUMP [--png OUT.png] [--menu N] [--fit 1 | --whole 1] [--picture OUT.rgb]\n");
    return 2;
  }
  std::string png, picture;
  int menu = 0;
  TScaling scaling = TScaling::Auto;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--png") png = argv[i + 1];
    else if (option == "--menu") menu = std::atoi(argv[i + 1]);
    else if (option == "--fit") scaling = std::atoi(argv[i + 1]) != 0 ? TScaling::Fit : scaling;
    else if (option == "--whole") scaling = std::atoi(argv[i + 1]) != 0 ? TScaling::Whole : scaling;
    else if (option == "--picture") picture = argv[i + 1];
    else {
      std::fprintf(stderr, "wynball_window: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  Image image;
  std::string why;
  if (!ReadXwd(argv[1], image, why)) {
    std::fprintf(stderr, "wynball_window: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  if (!png.empty() && !WritePng(png, image.width, image.height, image.rgb)) {
    std::fprintf(stderr, "wynball_window: cannot write %s\n", png.c_str());
    return 1;
  }
  const int w = TDXDraw::kWidth, h = TDXDraw::kHeight;
  const bool fit = ResolveScaling(scaling, image.width, image.height) == TScaling::Fit;
  const TPictureFrame frame = PictureFrame(fit ? TScaling::Fit : TScaling::Whole, image.width, image.height);
  const int scale = frame.step, fx = frame.x, fy = frame.y, fw = frame.w, fh = frame.h;
  long lit = 0, inside = 0, outside = 0;
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const bool on = !Black(image.At(x, y));
      const bool in = x >= fx && y >= fy && x < fx + fw && y < fy + fh;
      inside += in;
      lit += in && on;
      outside += !in && on;
      if (on) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  if (right < 0) left = top = 0, right = bottom = -1;
  std::printf("window %d %d frame %d %d %d %d scale %d lit %ld outside %ld picture %d %d %d %d", image.width,
              image.height, fx, fy, fw, fh, scale, inside ? lit * 1000 / inside : 0, outside, left, top,
              right - left + 1, bottom - top + 1);
  if (!picture.empty() && !fit) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = fx + x * scale, sy = fy + y * scale;
        if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
        std::copy_n(image.At(sx, sy), 3, &rgb[(size_t(y) * w + size_t(x)) * 3]);
      }
    std::ofstream out(picture, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!out) {
      std::fprintf(stderr, "wynball_window: cannot write %s\n", picture.c_str());
      return 1;
    }
  }
  auto near = [](const uint8_t* a, const uint8_t* b, int tolerance) {
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance && std::abs(a[2] - b[2]) <= tolerance;
  };
  if (menu > 0 && !fit) {
    const std::vector<uint8_t> want = MenuPicture(menu);
    long same = 0, seen = 0;
    for (int y = fy; y < fy + h * scale && y < image.height; ++y)
      for (int x = fx; x < fx + w * scale && x < image.width; ++x) {
        if (x < 0 || y < 0) continue;
        const uint8_t* got = image.At(x, y);
        const uint8_t* ref = &want[(size_t((y - fy) / scale) * w + size_t((x - fx) / scale)) * 3];
        ++seen;
        same += near(got, ref, 8);
      }
    std::printf(" menu %ld", seen ? same * 1000 / (long(w) * h * scale * scale) : 0);
  } else if (menu > 0) {
    std::vector<uint8_t> fitted;
    const std::vector<uint8_t> want = MenuPicture(menu, image.width, image.height, &fitted);
    long same = 0, sharp = 0;
    for (int y = fy; y < fy + fh; ++y)
      for (int x = fx; x < fx + fw; ++x) {
        const uint8_t* got = image.At(x, y);
        // Renderers round a filtered pixel a little differently: a small tolerance.
        same += near(got, &fitted[(size_t(y) * size_t(image.width) + size_t(x)) * 3], 12);
        const size_t sx = size_t((int64_t(x - fx) * 2 + 1) * w / (2 * int64_t(fw)));
        const size_t sy = size_t((int64_t(y - fy) * 2 + 1) * h / (2 * int64_t(fh)));
        sharp += near(got, &want[(sy * size_t(w) + sx) * 3], 8);
      }
    const long all = long(fw) * fh;
    std::printf(" menu %ld sharp %ld", all ? same * 1000 / all : 0, all ? sharp * 1000 / all : 0);
  }
  std::printf("\n");
  return 0;
}
