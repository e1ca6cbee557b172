// Gamepads and joysticks through the input component, with SDL's virtual joysticks (no
// hardware): a pad that SDL has a mapping for is read by its buttons' roles, one without falls
// back to the raw joystick reading, devices come and go during play without touching the
// keyboard, and a pad's presses become the key commands the game knows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/input.h"
#include "rules/verify.h"
#include "shell/form.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SetEnv("SDL_VIDEODRIVER", "dummy", false);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is plugged in";
  }
  void TearDown() override {
    for (size_t i = 0; i < others_.size(); ++i) DetachAnother(int(i));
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
  // A second device beside the first; returns its index in others_.
  int AttachAnother(bool mapped) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(mapped ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    d.nhats = mapped ? 0 : 1;
    d.button_mask = (1u << d.nbuttons) - 1;
    d.axis_mask = (1u << d.naxes) - 1;
    d.name = "another stick";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    others_.push_back({index, SDL_JoystickOpen(index)});
    return int(others_.size() - 1);
  }
  SDL_Joystick* Joy(int other) { return others_[size_t(other)].second; }
  void DetachAnother(int other) {
    auto& [index, joy] = others_[size_t(other)];
    if (!joy) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
    SDL_JoystickClose(joy);
    joy = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickUpdate();
  }
  // The events waiting, through the input component as the message loop hands them over.
  std::vector<TPadPress> Pump(uint32_t now = 1000, TDXInput* input = nullptr) {
    SDL_JoystickUpdate();
    std::vector<TPadPress> presses;
    SDL_Event e;
    while (SDL_PollEvent(&e)) (input ? *input : input_).HandlePadEvent(&e, now, presses);
    return presses;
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
  std::vector<std::pair<int, SDL_Joystick*>> others_;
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

// Presses reach the game as the message loop hands them over: SDL's events, through the input
// component, become commands; the leading device changes to the one used.
TEST_F(Gamepad, EveryDeviceWorksWhateverIsAttachedBeforeItAndTheOneUsedLastLeads) {
  input_.KeyboardSource = [](TKeyFlags&) {};
  // First a joystick without a mapping whose stick rests far off its centre, then a pad.
  // (What the test's own handle queued before the game opened the stick is dropped.)
  const int stick = AttachAnother(false);
  SDL_JoystickSetVirtualAxis(Joy(stick), 0, -32768);
  SDL_JoystickUpdate();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  input_.DevicesChanged();
  Attach(true);
  std::vector<TPadPress> presses = Pump();
  EXPECT_EQ(input_.PadCount(), 2u);
  EXPECT_TRUE(presses.empty()) << "a stick resting off its centre is no press";
  SDL_JoystickSetVirtualAxis(Joy(stick), 0, -30000);
  EXPECT_TRUE(Pump().empty()) << "nor when it trembles there";
  Set({SDL_CONTROLLER_BUTTON_A});
  presses = Pump();
  EXPECT_EQ(presses, (std::vector<TPadPress>{{TPadButton::South, false}})) << "the pad's press is a command";
  EXPECT_TRUE(input_.ReadsGamepad()) << "the pad used leads";
  EXPECT_EQ(Poll(), Only({isButton1})) << "the resting stick does not steer while the pad leads";
  // The joystick's first button: a press, and it leads now, with its own states.
  SDL_JoystickSetVirtualButton(Joy(stick), 0, 1);
  SDL_JoystickUpdate();
  presses = Pump();
  EXPECT_EQ(presses, (std::vector<TPadPress>{{TPadButton::South, false}}));
  EXPECT_FALSE(input_.ReadsGamepad());
  EXPECT_EQ(Poll(), Only({isButton1, isLeft}));
  // Its hat is a d-pad too.
  SDL_JoystickSetVirtualHat(Joy(stick), 0, SDL_HAT_DOWN);
  SDL_JoystickUpdate();
  EXPECT_EQ(Pump(), (std::vector<TPadPress>{{TPadButton::Down, false}}));
  // The pad back in the player's hands.
  Set({SDL_CONTROLLER_BUTTON_START});
  EXPECT_EQ(Pump(), (std::vector<TPadPress>{{TPadButton::Start, false}}));
  EXPECT_TRUE(input_.ReadsGamepad());
  EXPECT_EQ(Poll(), Only({}));
  DetachAnother(stick);
}

TEST_F(Gamepad, TheStickAndTheDpadPressOnceAndRepeatWhileHeld) {
  Attach(true);
  input_.DevicesChanged();
  Pump();
  struct Step { int x, y; std::vector<int> buttons; uint32_t at; std::vector<TPadPress> want; const char* what; };
  const uint32_t t = 1000, d = TDXInput::kRepeatDelayMs, e = TDXInput::kRepeatEveryMs;
  const Step steps[] = {
      {0, 12000, {}, t, {}, "inside the dead zone"},
      {0, 30000, {}, t, {{TPadButton::Down, false}}, "the stick down presses Down"},
      {0, 32767, {}, t + 10, {}, "further down is the same press"},
      {0, 32767, {}, t + d - 1, {}, "no repeat before the delay"},
      {0, 32767, {}, t + d, {{TPadButton::Down, true}}, "the first repeat"},
      {0, 32767, {}, t + d + e, {{TPadButton::Down, true}}, "then one every interval"},
      {0, 0, {}, t + d + 3 * e, {}, "let go: no more"},
      {0, 0, {SDL_CONTROLLER_BUTTON_DPAD_UP}, t + 5000, {{TPadButton::Up, false}}, "the d-pad"},
      {-32768, 0, {SDL_CONTROLLER_BUTTON_DPAD_UP}, t + 5001, {{TPadButton::Left, false}}, "and the stick at once"},
  };
  for (const Step& s : steps) {
    Set(s.buttons, s.x, s.y);
    std::vector<TPadPress> got = Pump(s.at);
    input_.PadRepeats(s.at, got);
    EXPECT_EQ(got, s.want) << s.what;
  }
  EXPECT_EQ(input_.MillisecondsToPadRepeat(t + 5001), d - 1) << "the next repeat (Up's) is the loop's wake-up";
}

// The commands of a pad where no screen takes the buttons itself.
TEST(GamepadCommands, EachScreenHasItsButtons) {
  struct Case { TPadButton button; uint8_t state; uint16_t key; };
  const Case cases[] = {
      {TPadButton::Start, gsPlaying, VK_F4},    {TPadButton::Back, gsPlaying, VK_ESCAPE},
      {TPadButton::South, gsPlaying, 0},        {TPadButton::Up, gsPlaying, 0},
      {TPadButton::North, gsPlaying, 0},        {TPadButton::Other, gsPlaying, 0},
      {TPadButton::Up, gsMenu, VK_UP},          {TPadButton::Down, gsMenu, VK_DOWN},
      {TPadButton::South, gsMenu, VK_RETURN},   {TPadButton::Start, gsMenu, VK_RETURN},
      {TPadButton::North, gsMenu, VK_F1},       {TPadButton::West, gsMenu, 0},
      {TPadButton::Back, gsCredits, VK_ESCAPE}, {TPadButton::East, gsCredits, VK_ESCAPE},
      {TPadButton::Back, gsHighscore, VK_ESCAPE}, {TPadButton::East, gsHighscore, VK_ESCAPE},
      {TPadButton::South, gsHighscore, 0},      {TPadButton::Right, gsHelp, VK_RIGHT},
      {TPadButton::South, gsHelp, VK_RIGHT},    {TPadButton::Left, gsHelp, VK_LEFT},
      {TPadButton::Back, gsHelp, VK_ESCAPE},    {TPadButton::North, gsHelp, VK_ESCAPE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TForm1::PadCommandKey(c.button, c.state), c.key) << int(c.button) << " in state " << int(c.state);
}

// A whole game with nothing but a pad: the menu, a round (steered, paused, ended with Back),
// the name entry, the highscore view, the help with its settings, the credits and quitting.
// The round's recording verifies: the pad reached it only as held states and key commands.
TEST_F(Gamepad, AWholeGameWithThePadAlone) {
  const fs::path old = fs::current_path();
  const fs::path dir = test::MakeScratchDir("wynball-pad");
  fs::current_path(dir);
  uint32_t now = 50000;
  {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    o.clock = [&] { return now; };
    o.seeded = true;
    o.seed = 77;
    TForm1 form(o);
    form.DXInput.KeyboardSource = [](TKeyFlags&) {};
    form.Load();
    form.DXTimer.Idle();
    ASSERT_EQ(form.GameState, gsMenu);
    Attach(true);
    form.DXInput.DevicesChanged();
    auto press = [&](std::vector<int> buttons, int x = 0, int y = 0) {
      Set(buttons, x, y);
      for (const TPadPress& p : Pump(now, &form.DXInput)) form.FormPadButton(p.button, p.repeated);
    };
    auto frames = [&](int n) {
      for (int i = 0; i < n && form.GameState == gsPlaying; ++i) {
        now += (i % 3 == 2) ? 16 : 17;
        form.Timer.Poll();
        form.DXTimer.Idle();
      }
    };
    // The menu: down to the highscore, back up, open the round with the south button.
    press({SDL_CONTROLLER_BUTTON_DPAD_DOWN});
    press({});
    EXPECT_EQ(form.GameMenue->Selected, 2);
    press({SDL_CONTROLLER_BUTTON_DPAD_UP});
    press({SDL_CONTROLLER_BUTTON_A});
    ASSERT_EQ(form.GameState, gsPlaying);
    frames(30);
    press({}, 32767, -32768);  // the stick up and right: fly
    frames(400);
    press({SDL_CONTROLLER_BUTTON_START});
    EXPECT_TRUE(form.Paused) << "Start pauses";
    press({});
    frames(30);
    press({SDL_CONTROLLER_BUTTON_START});
    EXPECT_FALSE(form.Paused);
    press({SDL_CONTROLLER_BUTTON_X}, -32768, 0);  // change the broom, fly left
    frames(300);
    const int32_t score = form.Score;
    press({SDL_CONTROLLER_BUTTON_BACK});
    frames(5);
    press({});
    ASSERT_NE(form.GameState, gsPlaying) << "Back ends the round as Esc does";
    ASSERT_NE(form.LastReplay(), nullptr);
    const TVerifyResult verified = VerifyReplay(*form.LastReplay());
    EXPECT_TRUE(verified.Valid) << verified.Reason;
    EXPECT_EQ(verified.ReplayedScore, score);
    if (form.GameState != gsHighscore) {
      // No result for the table this time: a row is made as a round's end makes it.
      form.GameHighscore->Insert(130);
      form.GameState = gsHighscore;
    }
    {
      // The name with the pad. Start does nothing before four letters.
      const uint8_t editRow = form.GameHighscore->EditRow;
      ASSERT_NE(editRow, 0);
      for (auto b : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                     SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START}) {
        press({b});
        press({});
      }
      const THighscoreEntry& row = form.GameHighscore->Entries[size_t(editRow - 1)];
      EXPECT_EQ(row.Name.Str(), "BBA");
      EXPECT_EQ(form.GameState, gsHighscore) << "three letters are not a name";
      for (auto b : {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                     SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START}) {
        press({b});
        press({});
      }
      EXPECT_EQ(form.GameState, gsMenu) << "Start confirms a name of four";
      EXPECT_EQ(row.Name.Str(), "BBZZ") << "down from A goes round to the space, then Z";
      EXPECT_EQ(row.Code.Str().size(), 16u);
    }
    ASSERT_EQ(form.GameState, gsMenu);
    // The highscore view, left with the east button; the credits, left with Back.
    for (int entry : {2, 3}) {
      form.GameMenue->Selected = uint8_t(entry);
      press({SDL_CONTROLLER_BUTTON_A});
      press({});
      EXPECT_EQ(form.GameState, entry == 2 ? gsHighscore : gsCredits);
      press({entry == 2 ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_BACK});
      press({});
      EXPECT_EQ(form.GameState, gsMenu);
    }
    // The help with its settings: the north button opens it, down to the effects, left is softer.
    press({SDL_CONTROLLER_BUTTON_Y});
    press({});
    ASSERT_EQ(form.GameState, gsHelp);
    press({SDL_CONTROLLER_BUTTON_DPAD_DOWN});
    press({SDL_CONTROLLER_BUTTON_DPAD_LEFT});
    press({});
    EXPECT_EQ(form.DXSound.EffectsPercent(), 90);
    EXPECT_EQ(form.HelpScreen().Values[hsEffects], "90 %");
    press({SDL_CONTROLLER_BUTTON_BACK});
    press({});
    EXPECT_EQ(form.GameState, gsMenu);
    // Back asks first; anything else takes the question back; Back twice quits.
    press({SDL_CONTROLLER_BUTTON_BACK});
    press({});
    EXPECT_TRUE(form.QuitAsked());
    EXPECT_FALSE(form.Terminated());
    EXPECT_EQ(form.GameMenue->Notice.rfind("Spiel beenden?", 0), 0u);
    press({SDL_CONTROLLER_BUTTON_DPAD_DOWN});
    press({});
    EXPECT_FALSE(form.QuitAsked());
    press({SDL_CONTROLLER_BUTTON_BACK});
    press({});
    press({SDL_CONTROLLER_BUTTON_BACK});
    EXPECT_TRUE(form.Terminated());
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace wv
