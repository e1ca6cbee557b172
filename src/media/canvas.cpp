#include "media/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>
#include <string>
#include <utility>

#include "common/message.h"

namespace wv {
namespace {

// The text fonts, by lower-case name. "arial" is Liberation Sans, which has the same metrics;
// any other name (a new canvas's default among them) is Liberation Serif. A font beside the
// program comes first (the Windows game carries its own), then the system's fonts.
std::string FontFile(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* file = lower == "arial" ? "LiberationSans-Regular.ttf" : "LiberationSerif-Regular.ttf";
  static const std::string programDir = [] {
    char* base = SDL_GetBasePath();
    std::string dir = base ? base : "";
    SDL_free(base);
    return dir;
  }();
  for (const std::string& dir : {programDir, std::string("/usr/share/fonts/truetype/liberation/"),
                                 std::string("/usr/share/fonts/truetype/liberation2/"),
                                 std::string("/usr/share/fonts/liberation/"), std::string("/usr/local/share/fonts/")}) {
    if (dir.empty()) continue;
    std::string path = dir + file;
    // Through SDL, which takes UTF-8 names everywhere (a Windows folder with umlauts).
    if (SDL_RWops* f = SDL_RWFromFile(path.c_str(), "rb")) {
      SDL_RWclose(f);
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
    PrintMessage("Keine Schrift für die Texte gefunden: die Texte fehlen. Installiere die Liberation-Schriften "
                 "(Paket fonts-liberation) und starte das Spiel neu.");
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

namespace {

// A rendered text: anti-aliased ARGB pixels. The menu, the table and the credits write the same
// texts frame after frame, so rendered texts are kept and reused.
struct TextImage {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
};

const TextImage* RenderText(const std::string& fontName, int size, TColor colour, std::string_view text) {
  static std::unordered_map<std::string, TextImage> cache;
  std::string key = fontName;
  key += '\0';
  key += std::to_string(size) + ',' + std::to_string(colour.R) + ',' + std::to_string(colour.G) + ',' +
         std::to_string(colour.B) + '\0';
  key += text;
  if (auto it = cache.find(key); it != cache.end()) return &it->second;
  TTF_Font* font = OpenFont(fontName, size);
  if (!font) return nullptr;
  SDL_Surface* img = TTF_RenderUTF8_Blended(font, TCanvas::ToUtf8(text).c_str(), SDL_Color{colour.R, colour.G, colour.B, 255});
  if (!img) return nullptr;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(img);
  if (!argb) return nullptr;
  TextImage out;
  out.w = argb->w;
  out.h = argb->h;
  out.argb.resize(size_t(out.w) * size_t(out.h));
  SDL_LockSurface(argb);
  for (int y = 0; y < out.h; ++y)
    std::memcpy(out.argb.data() + size_t(y) * size_t(out.w),
                static_cast<const uint8_t*>(argb->pixels) + size_t(y) * size_t(argb->pitch), size_t(out.w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  if (cache.size() >= 512) cache.clear();  // a bound, far above what one screen writes
  return &cache.emplace(std::move(key), std::move(out)).first->second;
}

}  // namespace

void TCanvas::TextOut(int x, int y, std::string_view text) {
  inUse_ = true;
  if (text.empty()) return;
  const TextImage* img = RenderText(FontName, FontSize, FontColor, text);
  if (!img) return;
  TSurface& dest = *surface_;
  // Clip in 64 bits, so no position can overflow.
  const int x0 = int(std::max<int64_t>(0, x)), y0 = int(std::max<int64_t>(0, y));
  const int x1 = int(std::min<int64_t>(dest.Width(), int64_t(x) + img->w));
  const int y1 = int(std::min<int64_t>(dest.Height(), int64_t(y) + img->h));
  if (x0 >= x1 || y0 >= y1) return;
  if (!BrushClear) {
    const uint16_t bg = Rgb565(BrushColor.R, BrushColor.G, BrushColor.B);
    for (int py = y0; py < y1; ++py) std::fill(dest.Row(py) + x0, dest.Row(py) + x1, bg);
  }
  for (int py = y0; py < y1; ++py) {
    const uint32_t* s = img->argb.data() + size_t(int64_t(py) - y) * size_t(img->w);
    uint16_t* d = dest.Row(py);
    for (int px = x0; px < x1; ++px) {
      const uint32_t c = s[int64_t(px) - x];
      const int a = int(c >> 24);
      if (a == 0) continue;
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      const uint16_t dv = d[px];
      const int dr = Red8(dv), dg = Green8(dv), db = Blue8(dv);
      d[px] = Rgb565(uint8_t((r * a + dr * (255 - a)) / 255), uint8_t((g * a + dg * (255 - a)) / 255),
                     uint8_t((b * a + db * (255 - a)) / 255));
    }
  }
}

}  // namespace wv
