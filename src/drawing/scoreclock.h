// The round's score at the top left and the remaining time at the top right, in the picture font.
#pragma once
#include <cstdint>
#include <string>

namespace wv {

class TDXDraw;
class TDXImageList;

// The score in decimal digits, led by a minus sign when negative.
std::string ScoreText(int32_t score);
// "0", the minutes, ":", two digits of seconds: 120 -> "02:00", 600 -> "010:00"; negative -> "00:00".
std::string ClockText(int32_t seconds);

// Draws ScoreText at (20, 10).
void DrawScore(TDXDraw& display, TDXImageList& pictures, int32_t score);
// Draws ClockText at (530, 10).
void DrawClock(TDXDraw& display, TDXImageList& pictures, int32_t seconds);

}  // namespace wv
