// The drawing of a playing frame after the background and the updates: the one order shared by
// the frame handler and the frame benchmarks.
#pragma once
#include <cstdint>

#include "media/display.h"
#include "media/imagelist.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"

namespace wv {

// Broom board, goal back half, sparks, balls, flyer, goal front half, pointers, score, clock and
// the overlay texts ("Game Over" below 0 seconds, "Pause", "Und Los gehts" in the first seconds).
void DrawPlayfield(TDXDraw& display, TDXImageList& pictures, TFlyer& flyer, TBalls& balls, TSparks& sparks,
                   TBroomchange& broomchange, int32_t score, int32_t clock, bool paused, int32_t secondsPlayed);

}  // namespace wv
