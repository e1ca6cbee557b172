// The spark trail: small sparks shed behind the flyer's broom, more the faster it flies. Each
// drifts slowly, steps through the five patterns of its picture and is gone after about 1.4 s.
#pragma once
#include <array>
#include <cstdint>

namespace wv {

class TDXDraw;
class TDXImageList;
class TFlyer;

struct TSparkRecord {
  double X = 0;        // world x of the picture's top-left corner
  double Y = 0;        // world height of the picture's top edge
  double SpeedX = 0;   // drift per update
  double SpeedY = 0;   // drift per update, positive upward
  int32_t Age = 0;     // updates lived
  int32_t Life = 0;    // updates to live
  uint8_t Fade = 0;    // pattern step; the pattern drawn is 4 - Fade
  uint8_t Kind = 0;    // the broom's Index at emission: selects the picture
  bool Alive = false;
};

class TSparks {
 public:
  int32_t EmitTick = 0;  // updates since the last spark was emitted
  int32_t LastSlot = 0;  // slot of the spark emitted last
  std::array<TSparkRecord, 100> Sparks{};  // a ring; the oldest slot is replaced

  // Emits at most one spark from the flyer's state and moves every living spark.
  void Update(const TFlyer& flyer);
  // camX, camY: the flyer's position rounded, the camera.
  void Draw(TDXDraw& display, TDXImageList& pictures, int32_t camX, int32_t camY);
};

}  // namespace wv
