// The game's pictures, grouped by where they are seen, and the shared look that ties them
// together: one palette, one lettering style.
#pragma once
#include <string>
#include <vector>

#include "assets.h"
#include "pic_raster.h"

namespace gen::art {

// --- palette
namespace pal {
inline const Col kGoldLight = Rgb(255, 247, 196);
inline const Col kGold = Rgb(255, 208, 80);
inline const Col kGoldDeep = Rgb(226, 146, 36);
inline const Col kGoldDark = Rgb(150, 80, 22);
inline const Col kInk = Rgb(44, 20, 28);       // outlines: dark plum, never black
inline const Col kShadow = Rgb(16, 12, 34);    // drop shadows, still off black in 16 bits
inline const Col kNightTop = Rgb(14, 18, 48);
inline const Col kNightMid = Rgb(42, 38, 96);
inline const Col kDusk = Rgb(120, 64, 128);
inline const Col kGlow = Rgb(246, 150, 86);
inline const Col kLeather = Rgb(176, 52, 34);
inline const Col kLeatherDark = Rgb(92, 24, 18);
// The spark and accent colour of each broom.
inline const Col kBroomAccent[3] = {Rgb(255, 206, 64), Rgb(112, 214, 255), Rgb(244, 86, 206)};
}  // namespace pal

Ramp GoldRamp();

// Lettering in the game's style: gradient fill, bevel light, outline and drop shadow.
struct Lettering {
  std::string font = "Serif-Bold";
  int px = 40;                 // font pixel size
  Ramp fill = GoldRamp();
  Col outline = pal::kInk;
  float outlineWidth = 2.f;    // picture pixels
  float shadowDx = 3, shadowDy = 3, shadowAlpha = 0.8f;
  Col shadow = pal::kShadow;
  float bevel = 0.35f;         // strength of the light edge along the tops of the strokes
  float maxWidth = 0;          // condense horizontally to fit, when > 0
  float stretchX = 1.f;        // horizontal scale applied before fitting
};
// Draws text centred on cx with the top of its ink at y; returns the ink box width and height.
Vec DrawLettering(Canvas& c, const std::string& text, float cx, float y, const Lettering& l);

// Menus and backgrounds.
Picture MakeLogo();
Picture MakeMenueBack();
Picture MakeHighscoreBack();
Picture MakeMenueItems();
// Playfield scenery.
Picture MakeBack();
Picture MakeGrass();
Picture MakeHills();
Picture MakeGoal();
Picture MakePointer();
// Moving things.
std::vector<Picture> MakeFlyers();  // RechtsNormal, LinksNormal, RechtsCarry, LinksCarry
Picture MakeSparks(int broom, const std::string& name);
Picture MakeBalls();
Picture MakeGlint();
Picture MakeBroomboards();
// Text.
Picture MakeFont();

// Shared drawings.
void DrawOrb(Canvas& c, Vec centre, float r);           // the red leather ball
// How a broom is built: bristle length (share of the broom), fan width, wood, decorations.
struct BroomLook {
  float bristle = 0.32f;
  float fan = 4.6f;
  Col woodLight = Rgb(214, 150, 84), woodDark = Rgb(112, 62, 30);
  int bands = 0;      // accent rings along the handle
  bool bolt = false;  // a lightning bolt painted on the handle
};
void DrawBroom(Canvas& c, Vec tail, Vec head, float scale, Col accent, float flutter, const BroomLook& look = {});
void DrawNightSky(Canvas& c, int w, int h, float horizon, int seed);  // dusk sky with stars

}  // namespace gen::art
