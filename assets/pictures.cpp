// Every picture of the game, drawn here in list order, then checked: a picture that breaks the
// list's layout or the colour-key rules stops the build instead of showing up wrong in the game.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets.h"
#include "pic_art.h"
#include "pic_font.h"

namespace gen {

namespace {

// Assembles the twenty game pictures in a fixed order and checks each one before returning the
// list; any failed check prints the picture name and the reason, then aborts. kLayout holds the
// expected name, size, pattern grid and colour key for each list position, so the push order in
// MakeAllPictures and the rows of kLayout must stay aligned. CheckLayout and CheckKey run on every
// picture, CheckFont runs on the font sheet at index 18, and CheckMirror runs on the flyer pairs
// at 7/8 and 9/10. Pixels and keys are compared as 0xRRGGBB values.
struct Layout {
  const char* name;
  int w, h, pw, ph;
  bool transparent;
  uint8_t r, g, b;
};

// Names, sizes, pattern grids and keys of the picture list, in its order.
constexpr Layout kLayout[20] = {
    {"Logo", 497, 200, 0, 0, true, 0, 0, 0},
    {"MenueBack", 640, 480, 0, 0, false, 0, 0, 0},
    {"HighscoreBack", 640, 480, 0, 0, false, 0, 0, 0},
    {"MenueItems", 320, 400, 320, 40, true, 0, 0, 0},
    {"Back", 1040, 680, 0, 0, false, 0, 0, 0},
    {"Grass", 160, 240, 0, 0, true, 0, 1, 1},
    {"Hills", 240, 155, 0, 0, true, 32, 236, 253},
    {"FlyerRechtsNormal", 360, 40, 60, 40, true, 0, 254, 0},
    {"FlyerLinksNormal", 360, 40, 60, 40, true, 0, 254, 0},
    {"FlyerRechtsCarry", 360, 40, 60, 40, true, 0, 254, 0},
    {"FlyerLinksCarry", 360, 40, 60, 40, true, 0, 254, 0},
    {"Sparks", 55, 11, 11, 11, true, 0, 0, 0},
    {"sparks2", 55, 11, 11, 11, true, 0, 0, 0},
    {"sparks3", 55, 11, 11, 11, true, 0, 0, 0},
    {"Balls", 30, 15, 15, 15, true, 0, 254, 0},
    {"Glint", 320, 20, 40, 20, true, 0, 0, 0},
    {"Goal", 80, 200, 40, 200, true, 0, 0, 0},
    {"Pointer", 240, 30, 30, 30, true, 0, 0, 0},
    {"font", 263, 230, 0, 0, true, 0, 0, 0},
    {"Broomboards", 200, 300, 200, 100, true, 0, 0, 0},
};

// Any check failure ends the build here, so a picture that fails a check never reaches the
// returned list.
[[noreturn]] void Fail(const std::string& picture, const std::string& what) {
  std::fprintf(stderr, "picture %s: %s\n", picture.c_str(), what.c_str());
  std::abort();
}

// Packs the key the same way as the pixels are stored; for example (0, 254, 0) becomes 0x00FE00.
uint32_t Key(const Picture& p) { return (uint32_t(p.keyR) << 16) | (uint32_t(p.keyG) << 8) | p.keyB; }
uint32_t At(const Picture& p, int x, int y) { return p.pixels[size_t(y) * size_t(p.width) + size_t(x)]; }

void CheckLayout(const Picture& p, const Layout& l) {
  if (p.name != l.name) Fail(p.name, std::string("expected the name ") + l.name);
  if (p.width != l.w || p.height != l.h) Fail(p.name, "wrong size");
  if (p.patternWidth != l.pw || p.patternHeight != l.ph) Fail(p.name, "wrong pattern size");
  if (p.transparent != l.transparent) Fail(p.name, "wrong transparency");
  // The key is compared only for transparent pictures, since opaque ones have no key.
  if (l.transparent && (p.keyR != l.r || p.keyG != l.g || p.keyB != l.b)) Fail(p.name, "wrong colour key");
  if (p.pixels.size() != size_t(p.width) * size_t(p.height)) Fail(p.name, "pixel count does not match the size");
  // Every pixel must fit in 24 bits, so a pixel value can equal Key exactly.
  for (uint32_t c : p.pixels)
    if (c > 0xFFFFFF) Fail(p.name, "pixel with bits above 0x00FFFFFF");
}

// In 16 bits a visible pixel must not turn into the key, and every pattern must show something.
void CheckKey(const Picture& p) {
  if (!p.transparent) return;
  const uint32_t key = Key(p);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = At(p, x, y);
      // Pixels exactly equal to the key are allowed; any other pixel that SameIn565 reports as
      // matching the key fails.
      if (c != key && art::SameIn565(c, p.keyR, p.keyG, p.keyB))
        Fail(p.name, "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") turns into the key in 16 bits");
    }
  // A pattern size of 0 means the whole picture counts as a single pattern.
  const int pw = p.patternWidth ? p.patternWidth : p.width, ph = p.patternHeight ? p.patternHeight : p.height;
  // Only whole patterns are tested, so a partial strip at the right or bottom edge is not checked
  // for emptiness.
  for (int py = 0; py + ph <= p.height; py += ph)
    for (int px = 0; px + pw <= p.width; px += pw) {
      int visible = 0;
      for (int y = py; y < py + ph; ++y)
        for (int x = px; x < px + pw; ++x) visible += At(p, x, y) != key;
      if (visible == 0) Fail(p.name, "pattern at (" + std::to_string(px) + "," + std::to_string(py) + ") is empty");
    }
}

// Each glyph lies within its table width at the left of its cell; all else in the sheet is black.
void CheckFont(const Picture& p) {
  // 60 cells = 6 columns by 10 rows of 23 pixels, which fills the 230-pixel height.
  std::vector<int> width(60, 0);  // 0: the cell must stay empty
  for (const art::GlyphCell& g : art::GlyphTable()) {
    // Columns are 48 wide, but the last one has only 23 pixels, since 263 = 5 * 48 + 23.
    if (g.col < 0 || g.col > 5 || g.row < 0 || g.row > 9 || g.width > (g.col == 5 ? 23 : 48))
      Fail(p.name, std::string("glyph table entry for '") + g.ch + "' is outside the sheet");
    // A space keeps width 0, so its cell must stay fully black.
    width[size_t(g.row * 6 + g.col)] = g.ch == ' ' ? 0 : g.width;
  }
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // x / 48 is clamped to 5 so columns 240 to 262 belong to column 5; pixel (250, 50) falls in
      // row 2, cell 17, at offset 10 in its cell.
      const int cell = (y / 23) * 6 + std::min(x / 48, 5);
      const bool inGlyph = (x - std::min(x / 48, 5) * 48) < width[size_t(cell)];
      if (!inGlyph && At(p, x, y) != 0)
        Fail(p.name, "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") outside every glyph is not black");
    }
  for (const art::GlyphCell& g : art::GlyphTable()) {
    if (g.ch == ' ') continue;
    int visible = 0;
    for (int y = g.row * 23; y < g.row * 23 + 23; ++y)
      for (int x = g.col * 48; x < g.col * 48 + g.width; ++x) visible += At(p, x, y) != 0;
    if (visible == 0) Fail(p.name, std::string("glyph '") + g.ch + "' is empty");
  }
}

// The left-facing rider is the right-facing one mirrored, cell by cell.
void CheckMirror(const Picture& right, const Picture& left) {
  const int pw = right.patternWidth;
  for (int y = 0; y < right.height; ++y)
    for (int x = 0; x < right.width; ++x)
      if (At(right, x, y) != At(left, (x / pw) * pw + pw - 1 - x % pw, y)) Fail(left.name, "is not the mirror of " + right.name);
}

}  // namespace

std::vector<Picture> MakeAllPictures() {
  std::vector<Picture> list;
  list.push_back(art::MakeLogo());
  list.push_back(art::MakeMenueBack());
  list.push_back(art::MakeHighscoreBack());
  list.push_back(art::MakeMenueItems());
  list.push_back(art::MakeBack());
  list.push_back(art::MakeGrass());
  list.push_back(art::MakeHills());
  std::vector<Picture> flyers = art::MakeFlyers();
  for (Picture& f : flyers) list.push_back(std::move(f));
  list.push_back(art::MakeSparks(0, "Sparks"));
  list.push_back(art::MakeSparks(1, "sparks2"));
  list.push_back(art::MakeSparks(2, "sparks3"));
  list.push_back(art::MakeBalls());
  list.push_back(art::MakeGlint());
  list.push_back(art::MakeGoal());
  list.push_back(art::MakePointer());
  list.push_back(art::MakeFont());
  list.push_back(art::MakeBroomboards());

  // The count is checked before kLayout and the fixed indices below are used.
  if (list.size() != 20) Fail("list", "expected 20 pictures");
  for (size_t i = 0; i < list.size(); ++i) {
    CheckLayout(list[i], kLayout[i]);
    CheckKey(list[i]);
  }
  CheckFont(list[18]);
  CheckMirror(list[7], list[8]);
  CheckMirror(list[9], list[10]);
  return list;
}

}  // namespace gen
