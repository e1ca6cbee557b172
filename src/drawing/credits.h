// The credits screen: 27 lines of German text that scroll up one pixel per frame.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace wv {

class TDXDraw;

// The lines, 8-bit Windows-1252 text of at most 69 characters each; line i sits 20 * i pixels
// below the first.
extern const std::array<const char*, 27> kCreditsLines;

// The lines written in a frame (1 = the first frame after opening) as (line, y), top line first:
// line i shows while 20 * i < frame < 400 + 20 * i, its top at y = 480 - frame + 20 * i.
std::vector<std::pair<int, int>> CreditsLinesAt(int32_t frame);

// Writes the lines of the frame at x = 20 with the display's canvas, then releases the canvas.
void DrawCredits(TDXDraw& display, int32_t frame);

}  // namespace wv
