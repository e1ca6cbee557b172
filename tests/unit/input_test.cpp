// The polled input states: the key table, several keys on one state, the foreground rule, the
// joystick's scaling and dead zone, and physical key positions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "media/input.h"

namespace wv {
namespace {

TDXInputStates Poll(TDXInput& input, std::initializer_list<int> keys) {
  input.KeyboardSource = [keys](TKeyFlags& k) {
    for (int vk : keys) k[size_t(vk)] = true;
  };
  input.Update();
  return input.States;
}

TEST(Input, KeyTableBindings) {
  struct Case { int key; TDXInputState state; };
  const Case cases[] = {
      {'W', isUp},          {VK_UP, isUp},          {VK_NUMPAD8, isUp},     {'S', isDown},
      {VK_DOWN, isDown},    {VK_NUMPAD2, isDown},   {'A', isLeft},          {VK_LEFT, isLeft},
      {VK_NUMPAD4, isLeft}, {'D', isRight},         {VK_RIGHT, isRight},    {VK_NUMPAD6, isRight},
      {'Z', isButton1},     {VK_SPACE, isButton1},  {VK_NUMPAD5, isButton1}, {'X', isButton2},
      {VK_RETURN, isButton2}, {'0', isButton2},     {VK_ESCAPE, isButton32},
  };
  for (const Case& c : cases) {
    TDXInput input;
    const TDXInputStates s = Poll(input, {c.key});
    EXPECT_TRUE(s.Has(c.state)) << "key " << c.key;
    TDXInputStates only;
    only.Include(c.state);
    EXPECT_EQ(s, only) << "key " << c.key << " sets nothing else";
  }
  TDXInput input;
  const TDXInputStates f2 = Poll(input, {VK_F2});
  EXPECT_TRUE(f2.Has(isButton3));
  EXPECT_TRUE(f2.Has(isButton9));
  EXPECT_TRUE(Poll(input, {'Q', VK_F4, '1'}).Empty());
}

TEST(Input, TwoKeysForOneStateAndReleases) {
  TDXInput input;
  EXPECT_TRUE(Poll(input, {VK_UP, 'W'}).Has(isUp));
  EXPECT_TRUE(Poll(input, {'W'}).Has(isUp)) << "still held by the other key";
  const TDXInputStates both = Poll(input, {VK_LEFT, VK_RIGHT});
  EXPECT_TRUE(both.Has(isLeft) && both.Has(isRight));
  EXPECT_FALSE(both.Has(isUp));
  EXPECT_TRUE(Poll(input, {}).Empty());
}

// A key that went to the window or a key command stays out of the states until it is released,
// whether the release is reported or a poll finds the key up; other keys are read as always.
TEST(Input, AKeyIgnoredUntilReleased) {
  struct Step { std::vector<int> held; const char* event; bool enter; bool throws; };
  const Step steps[] = {
      {{VK_RETURN}, "ignore", false, false},
      {{VK_RETURN, VK_SPACE}, "", false, true},
      {{VK_RETURN}, "", false, false},
      {{}, "", false, false},                    // the poll sees it up: the ignore ends
      {{VK_RETURN}, "", true, false},            // a new press counts
      {{VK_RETURN}, "ignore", false, false},
      {{VK_RETURN}, "release", true, false},     // released and pressed again between two polls
      {{}, "ignore", false, false},
      {{VK_RETURN}, "", true, false},            // released before any poll saw it
  };
  TDXInput input;
  int n = 0;
  for (const Step& s : steps) {
    if (std::string(s.event) == "ignore") input.IgnoreUntilReleased(VK_RETURN);
    if (std::string(s.event) == "release") input.KeyReleased(VK_RETURN);
    input.KeyboardSource = [&](TKeyFlags& k) {
      for (int vk : s.held) k[size_t(vk)] = true;
    };
    input.Update();
    const TDXInputStates st = input.States;
    EXPECT_EQ(st.Has(isButton2), s.enter) << "step " << n;
    EXPECT_EQ(st.Has(isButton1), s.throws) << "step " << n;
    ++n;
  }
}

TEST(Input, NothingIsReadInTheBackground) {
  TDXInput input;
  input.SetForeground(false);
  EXPECT_TRUE(Poll(input, {VK_ESCAPE}).Empty());
  input.SetForeground(true);
  EXPECT_TRUE(Poll(input, {VK_ESCAPE}).Has(isButton32));
}

TEST(Input, JoystickScalingAndDeadZone) {
  TDXInput input;
  struct Case { int32_t raw, scaled; };
  // Half the half range (500) still counts as centred; just beyond it the deflection shows.
  const Case cases[] = {{0, 0},       {16383, 0},     {-16383, 0},   {16384, 0},
                        {16417, 501}, {-16417, -501}, {32767, 1000}, {-32768, -1000}};
  for (const Case& c : cases) EXPECT_EQ(input.ScaleAxis(c.raw), c.scaled) << c.raw;
  TDXInput::TJoyReading joy;
  joy.present = true;
  joy.x = -700;
  joy.y = 900;
  joy.buttons = 0b11 | (1u << 31);
  const TDXInputStates s = input.StatesForJoystick(joy);
  EXPECT_TRUE(s.Has(isLeft) && s.Has(isDown) && s.Has(isButton1) && s.Has(isButton2) && s.Has(isButton32));
  EXPECT_FALSE(s.Has(isRight) || s.Has(isUp) || s.Has(isButton3));
  input.KeyboardSource = [](TKeyFlags&) {};
  input.JoystickSource = [&] { return joy; };
  input.Update();
  EXPECT_EQ(input.States, s) << "the joystick reaches the polled states";
  input.JoystickSource = [] { return TDXInput::TJoyReading{}; };  // unplugged
  input.Update();
  EXPECT_TRUE(input.States.Empty());
}

TEST(Input, KeysByPhysicalPosition) {
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_Z), 'Z') << "the key left of X, whatever it types";
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_W), 'W');
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_KP_ENTER), VK_RETURN);
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_KP_8), VK_NUMPAD8);
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_0), '0');
  EXPECT_EQ(TDXInput::ScancodeToVk(SDL_SCANCODE_F2), VK_F2);
}

}  // namespace
}  // namespace wv
