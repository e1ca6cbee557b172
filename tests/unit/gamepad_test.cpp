// Gamepads and joysticks through the input component, with SDL's virtual joysticks (no
// hardware): a pad that SDL has a mapping for is read by its buttons' roles, one without falls
// back to the raw joystick reading, devices come and go during play without touching the
// keyboard, and a pad's presses become the key commands the game knows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/input.h"
#include "shell/form.h"

namespace wv {
namespace {

class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is plugged in";
  }
  void TearDown() override {
    Detach();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // mapped: a pad of the usual layout that SDL maps (axes and buttons in the order of SDL's
  // roles); otherwise a joystick SDL knows no mapping for, with a hat.
  void Attach(bool mapped) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(mapped ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    d.nhats = mapped ? 0 : 1;
    d.button_mask = (1u << d.nbuttons) - 1;
    d.axis_mask = (1u << d.naxes) - 1;
    d.name = mapped ? "virtual pad" : "virtual stick";
    index_ = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joy_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joy_, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_IsGameController(index_) == SDL_TRUE, mapped);
  }
  void Detach() {
    if (!joy_) return;
    SDL_JoystickClose(joy_);
    SDL_JoystickDetachVirtual(index_);
    joy_ = nullptr;
    SDL_JoystickUpdate();
  }
  void Set(std::vector<int> buttons, int x = 0, int y = 0, Uint8 hat = SDL_HAT_CENTERED) {
    for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) SDL_JoystickSetVirtualButton(joy_, b, 0);
    for (int b : buttons) SDL_JoystickSetVirtualButton(joy_, b, 1);
    SDL_JoystickSetVirtualAxis(joy_, 0, Sint16(x));
    SDL_JoystickSetVirtualAxis(joy_, 1, Sint16(y));
    if (SDL_JoystickNumHats(joy_) > 0) SDL_JoystickSetVirtualHat(joy_, 0, hat);
    SDL_JoystickUpdate();
  }
  static TDXInputStates Only(std::initializer_list<TDXInputState> states) {
    TDXInputStates s;
    for (TDXInputState st : states) s.Include(st);
    return s;
  }
  TDXInputStates Poll() {
    input_.Update();
    return input_.States;
  }

  TDXInput input_;
  int index_ = -1;
  SDL_Joystick* joy_ = nullptr;
};

TEST_F(Gamepad, AMappedPadFliesThrowsAndChangesTheBroomByItsButtonsRoles) {
  input_.KeyboardSource = [](TKeyFlags&) {};
  Attach(true);
  struct Case { std::vector<int> buttons; int x, y; TDXInputStates want; const char* what; };
  const Case cases[] = {
      {{}, -32768, 0, Only({isLeft}), "left stick left"},
      {{}, 0, 32767, Only({isDown}), "left stick down"},
      {{}, 12000, -12000, Only({}), "a small deflection is centred"},
      {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 0, 0, Only({isUp, isRight}), "d-pad"},
      {{SDL_CONTROLLER_BUTTON_A}, 0, 0, Only({isButton1}), "south throws"},
      {{SDL_CONTROLLER_BUTTON_X}, 0, 0, Only({isButton2}), "west changes the broom"},
      {{SDL_CONTROLLER_BUTTON_B}, 0, 0, Only({isButton2}), "east changes the broom"},
      {{SDL_CONTROLLER_BUTTON_BACK}, 0, 0, Only({isButton32}), "back is Esc"},
      {{SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_Y}, 0, 0, Only({}), "start is a key command only"},
      {{SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 0, -32768, Only({isButton1, isLeft, isUp}), "together"},
  };
  for (const Case& c : cases) {
    Set(c.buttons, c.x, c.y);
    EXPECT_EQ(Poll(), c.want) << c.what;
  }
  EXPECT_TRUE(input_.ReadsGamepad());
}

TEST_F(Gamepad, AJoystickWithoutMappingIsReadRaw) {
  input_.KeyboardSource = [](TKeyFlags&) {};
  Attach(false);
  Set({0, 1}, 32767, 0, SDL_HAT_UP);
  EXPECT_EQ(Poll(), Only({isButton1, isButton2, isRight, isUp}));
  EXPECT_FALSE(input_.ReadsGamepad());
  Set({SDL_CONTROLLER_BUTTON_BACK}, 0, 0);  // raw button 5 is Button5, not Esc
  EXPECT_EQ(Poll(), Only({isButton5}));
}

TEST_F(Gamepad, PluggingInAndOutDuringPlayChangesNothingElse) {
  input_.KeyboardSource = [](TKeyFlags& k) { k['W'] = true; };
  EXPECT_EQ(Poll(), Only({isUp}));
  Attach(true);
  Set({SDL_CONTROLLER_BUTTON_A}, -32768, 0);
  EXPECT_EQ(Poll(), Only({isUp, isLeft, isButton1})) << "plugged in during play";
  Detach();
  EXPECT_EQ(Poll(), Only({isUp})) << "unplugged: its states are released, the keyboard's stay";
  EXPECT_FALSE(input_.ReadsGamepad());
  Attach(true);
  Set({SDL_CONTROLLER_BUTTON_X});
  EXPECT_EQ(Poll(), Only({isUp, isButton2})) << "plugged in again";
}

TEST_F(Gamepad, TheSouthButtonThatOpenedAnEntryIsNoThrowUntilReleased) {
  input_.KeyboardSource = [](TKeyFlags&) {};
  Attach(true);
  Set({SDL_CONTROLLER_BUTTON_A});
  Poll();
  input_.IgnorePadUntilReleased(TPadButton::South);
  EXPECT_EQ(Poll(), Only({})) << "still held";
  Set({SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B});
  EXPECT_EQ(Poll(), Only({isButton2})) << "other buttons count";
  Set({});
  EXPECT_EQ(Poll(), Only({}));
  Set({SDL_CONTROLLER_BUTTON_A});
  EXPECT_EQ(Poll(), Only({isButton1})) << "a new press throws";
}

// The message loop's side: a press on the opened pad comes as SDL's controller event, whose
// button has the role the game's key commands go by.
TEST_F(Gamepad, PressesComeAsEventsWithTheirRoles) {
  Attach(true);
  input_.DevicesChanged();
  ASSERT_TRUE(input_.ReadsGamepad());
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  std::vector<TPadButton> seen;
  for (int b : {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_A,
                SDL_CONTROLLER_BUTTON_DPAD_DOWN}) {
    Set({b});
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_CONTROLLERBUTTONDOWN) seen.push_back(TDXInput::PadButtonOf(e.cbutton.button));
  }
  EXPECT_EQ(seen, (std::vector<TPadButton>{TPadButton::Start, TPadButton::Back, TPadButton::South, TPadButton::Down}));
}

TEST(GamepadCommands, StartIsF4BackIsEscAndTheMenuIsSteered) {
  struct Case { TPadButton button; uint8_t state; uint16_t key; };
  const Case cases[] = {
      {TPadButton::Start, gsPlaying, VK_F4},     {TPadButton::Start, gsMenu, VK_F4},
      {TPadButton::Back, gsPlaying, VK_ESCAPE},  {TPadButton::Back, gsMenu, VK_ESCAPE},
      {TPadButton::Back, gsCredits, VK_ESCAPE},  {TPadButton::Back, gsHighscore, VK_ESCAPE},
      {TPadButton::Up, gsMenu, VK_UP},           {TPadButton::Down, gsMenu, VK_DOWN},
      {TPadButton::South, gsMenu, VK_RETURN},    {TPadButton::South, gsPlaying, 0},
      {TPadButton::Up, gsPlaying, 0},            {TPadButton::South, gsHighscore, 0},
      {TPadButton::West, gsMenu, 0},             {TPadButton::Other, gsPlaying, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TForm1::PadCommandKey(c.button, c.state), c.key) << int(c.button) << " in state " << int(c.state);
}

}  // namespace
}  // namespace wv
