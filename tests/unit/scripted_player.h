// A scripted player for whole rounds through the real frame loop: the held keys for a frame, as a
// player would press them: chase the orb, carry it toward the goal and throw it from close by; on
// the way, change brooms now and then.
#pragma once
#include <cmath>
#include <vector>

#include "shell/form.h"

namespace wv {

inline std::vector<int> ScriptedKeys(const TForm1& form, int frame) {
  const TFlyer& f = *form.GameFlyer;
  const TBallRecord& orb = form.GameBalls->Balls[3];
  double tx = orb.X, ty = orb.Y;
  if (f.Carrying) tx = 1850, ty = 1000;  // line up left of the goal
  std::vector<int> keys;
  if (tx > f.X + 20) keys.push_back(VK_RIGHT);
  if (tx < f.X - 20) keys.push_back('A');
  if (ty > f.Y + 20) keys.push_back('W');
  if (ty < f.Y - 20) keys.push_back(VK_DOWN);
  if (f.Carrying && std::abs(f.Y - 1000) < 60 && f.X >= 1820 && f.X < 1900) keys = {VK_RIGHT};
  if (f.Carrying && std::abs(f.Y - 1000) < 80 && f.X >= 1900 && f.X < 1920) keys = {VK_RIGHT, VK_SPACE};
  if (frame % 700 == 350) keys.push_back('X');
  return keys;
}

}  // namespace wv

namespace wv {

// Chases the glint for the first seconds of a round (each catch lengthens it), then plays the orb.
inline std::vector<int> GlintThenOrbKeys(const TForm1& form, int frame, int glintSeconds) {
  if (form.SecondsPlayed >= glintSeconds) return ScriptedKeys(form, frame);
  const TFlyer& f = *form.GameFlyer;
  const TBallRecord& glint = form.GameBalls->Balls[2];
  std::vector<int> keys;
  if (glint.X > f.X + 10) keys.push_back(VK_RIGHT);
  if (glint.X < f.X - 10) keys.push_back(VK_LEFT);
  if (glint.Y > f.Y + 10) keys.push_back(VK_UP);
  if (glint.Y < f.Y - 10) keys.push_back(VK_DOWN);
  return keys;
}

}  // namespace wv
