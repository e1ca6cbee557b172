#include "media/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace wv {
namespace {

// The text fonts, by lower-case name. "arial" is Liberation Sans, which has the same metrics;
// any other name (a new canvas's default among them) is Liberation Serif.
std::string FontFile(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* file = lower == "arial" ? "LiberationSans-Regular.ttf" : "LiberationSerif-Regular.ttf";
  for (const char* dir : {"/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/liberation2/",
                          "/usr/share/fonts/liberation/", "/usr/local/share/fonts/"}) {
    std::string path = std::string(dir) + file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return path;
    }
  }
  return {};
}

// Opened fonts by name and size, closed when the program ends.
struct FontCache {
  std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  ~FontCache() {
    for (auto& entry : fonts)
      if (entry.second) TTF_CloseFont(entry.second);
    if (TTF_WasInit()) TTF_Quit();
  }
};

TTF_Font* OpenFont(const std::string& name, int size) {
  static FontCache fontCache;
  auto& cache = fontCache.fonts;
  static bool warned = false;
  const auto key = std::make_pair(name, size);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  TTF_Font* font = nullptr;
  if (TTF_WasInit() || TTF_Init() == 0) {
    const std::string file = FontFile(name);
    // Sizes are points at 96 dots per inch, as on the desktop the game was designed for.
    if (!file.empty()) font = TTF_OpenFontDPI(file.c_str(), std::clamp(size, 1, 400), 96, 96);
  }
  if (!font && !warned) {
    warned = true;
    std::fprintf(stderr, "wynball: no text font found (install fonts-liberation); texts are not shown\n");
  }
  cache[key] = font;
  return font;
}

}  // namespace

std::string TCanvas::ToUtf8(std::string_view cp1252) {
  // The printable characters of 0x80..0x9F in Windows-1252; 0 marks an unused code.
  static const uint16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  out.reserve(cp1252.size() * 2);
  for (unsigned char ch : cp1252) {
    uint32_t cp = ch;
    if (ch >= 0x80 && ch < 0xA0) cp = high[ch - 0x80] ? high[ch - 0x80] : '?';
    if (cp == 0) continue;
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

int TCanvas::TextWidth(std::string_view text) {
  inUse_ = true;
  TTF_Font* font = OpenFont(FontName, FontSize);
  if (!font || text.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, ToUtf8(text).c_str(), &w, &h) != 0) return 0;
  return w;
}

int TCanvas::TextHeight(std::string_view text) {
  inUse_ = true;
  TTF_Font* font = OpenFont(FontName, FontSize);
  if (!font) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, ToUtf8(text.empty() ? "W" : text).c_str(), &w, &h) != 0) return 0;
  return h;
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  inUse_ = true;
  if (text.empty()) return;
  TTF_Font* font = OpenFont(FontName, FontSize);
  if (!font) return;
  const std::string utf8 = ToUtf8(text);
  SDL_Surface* img = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{FontColor.R, FontColor.G, FontColor.B, 255});
  if (!img) return;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(img);
  if (!argb) return;
  TSurface& dest = *surface_;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(dest.Width(), x + argb->w), y1 = std::min(dest.Height(), y + argb->h);
  if (!BrushClear) {
    const uint16_t bg = Rgb565(BrushColor.R, BrushColor.G, BrushColor.B);
    for (int py = y0; py < y1; ++py) std::fill(dest.Row(py) + x0, dest.Row(py) + std::max(x0, x1), bg);
  }
  SDL_LockSurface(argb);
  for (int py = y0; py < y1; ++py) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                          size_t(py - y) * size_t(argb->pitch));
    uint16_t* d = dest.Row(py);
    for (int px = x0; px < x1; ++px) {
      const uint32_t c = s[px - x];
      const int a = int(c >> 24);
      if (a == 0) continue;
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      const uint16_t dv = d[px];
      const int dr = Red8(dv), dg = Green8(dv), db = Blue8(dv);
      d[px] = Rgb565(uint8_t((r * a + dr * (255 - a)) / 255), uint8_t((g * a + dg * (255 - a)) / 255),
                     uint8_t((b * a + db * (255 - a)) / 255));
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
}

}  // namespace wv
