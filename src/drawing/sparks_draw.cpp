// Drawing the spark trail: each living spark with the picture of its broom.
#include "objects/sparks.h"

#include <algorithm>

#include "common/numeric.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

namespace {

// A screen coordinate computed in 64 bits and kept well inside int32.
int32_t ScreenCoord(int64_t v) {
  constexpr int64_t kLimit = int64_t(1) << 30;
  return int32_t(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

void TSparks::Draw(TDXDraw& display, TDXImageList& pictures, int32_t camX, int32_t camY) {
  // One picture per broom, looked up once per call; a kind beyond the three brooms is not drawn.
  static constexpr const char* kNames[3] = {"sparks", "sparks2", "sparks3"};
  TPictureCollectionItem* found[3] = {nullptr, nullptr, nullptr};
  TSurface& dest = display.Surface();
  for (const TSparkRecord& s : Sparks) {
    if (!s.Alive || s.Kind > 2) continue;
    TPictureCollectionItem*& picture = found[s.Kind];
    if (picture == nullptr) picture = &pictures.Find(kNames[s.Kind]);
    // Patterns 4, 3, 2, 1, 0 in turn; from Fade 5 on the index is negative and draws nothing.
    picture->Draw(dest, ScreenCoord(int64_t(Round(s.X)) + 320 - camX),
                  ScreenCoord(int64_t(camY) + 240 - Round(s.Y)), 4 - int32_t(s.Fade));
  }
}

}  // namespace wv
