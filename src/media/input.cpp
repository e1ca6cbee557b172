#include "media/input.h"

#include <SDL.h>

#include <algorithm>

namespace wv {

std::array<std::array<int32_t, 3>, kInputStateCount> DefaultKeyAssigns() {
  std::array<std::array<int32_t, 3>, kInputStateCount> a{};
  a[isUp] = {'W', VK_UP, VK_NUMPAD8};
  a[isDown] = {'S', VK_DOWN, VK_NUMPAD2};
  a[isLeft] = {'A', VK_LEFT, VK_NUMPAD4};
  a[isRight] = {'D', VK_RIGHT, VK_NUMPAD6};
  a[isButton1] = {'Z', VK_SPACE, VK_NUMPAD5};
  a[isButton2] = {'X', VK_RETURN, '0'};
  a[isButton3] = {VK_F2, 0, 0};
  a[isButton9] = {VK_F2, 0, 0};
  a[isButton32] = {VK_ESCAPE, 0, 0};
  return a;
}

TDXInput::TDXInput() : KeyAssigns(DefaultKeyAssigns()) {}

TDXInput::~TDXInput() {
  if (pad_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad_));
  else if (joystick_) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
}

TPadButton TDXInput::PadButtonOf(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return TPadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return TPadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return TPadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return TPadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK: return TPadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return TPadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return TPadButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return TPadButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return TPadButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return TPadButton::Right;
    default: return TPadButton::Other;
  }
}

void TDXInput::DevicesChanged() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  auto* joy = static_cast<SDL_Joystick*>(joystick_);
  if (joy && !SDL_JoystickGetAttached(joy)) {
    if (pad_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad_));
    else SDL_JoystickClose(joy);
    joystick_ = pad_ = nullptr;
    padIgnored_.reset();
  }
  if (joystick_ || SDL_NumJoysticks() <= 0) return;
  // The first device; read through its game-controller mapping when SDL has one for it.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(0)) {
    if (SDL_GameController* pad = SDL_GameControllerOpen(0)) {
      pad_ = pad;
      joystick_ = SDL_GameControllerGetJoystick(pad);
      return;
    }
  }
  joystick_ = SDL_JoystickOpen(0);
}

uint16_t TDXInput::ScancodeToVk(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return uint16_t('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return uint16_t('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return uint16_t(VK_F1 + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return uint16_t(97 + (sc - SDL_SCANCODE_KP_1));
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    default: return 0;
  }
}

TDXInputStates TDXInput::StatesForKeys(const std::array<std::array<int32_t, 3>, kInputStateCount>& assigns,
                                       const TKeyFlags& keys) {
  TDXInputStates s;
  for (int state = 0; state < kInputStateCount; ++state)
    for (int32_t code : assigns[size_t(state)])
      if (code >= 1 && code <= 255 && keys[size_t(code)]) {
        s.Include(TDXInputState(state));
        break;
      }
  return s;
}

int32_t TDXInput::ScaleAxis(int32_t raw) const {
  raw = std::clamp(raw, -32767, 32767);
  const int32_t scaled = int32_t(int64_t(raw) * Range / 32767);
  // A deflection within the dead zone (a share of the half range) counts as centred.
  return std::abs(scaled) * 100 <= Range * DeadZonePercent ? 0 : scaled;
}

TDXInputStates TDXInput::StatesForJoystick(const TJoyReading& joy) const {
  TDXInputStates s;
  if (!joy.present) return s;
  for (int b = 0; b < 32; ++b)
    if (joy.buttons & (1u << b)) s.Include(TDXInputState(isButton1 + b));
  if (joy.x < 0 || joy.hatLeft) s.Include(isLeft);
  if (joy.x > 0 || joy.hatRight) s.Include(isRight);
  if (joy.y < 0 || joy.hatUp) s.Include(isUp);
  if (joy.y > 0 || joy.hatDown) s.Include(isDown);
  return s;
}

void TDXInput::ReadKeyboard(TKeyFlags& keys) {
  keys.fill(false);
  if (KeyboardSource) {
    KeyboardSource(keys);
    return;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc)
    if (state[sc])
      if (uint16_t vk = ScancodeToVk(sc)) keys[vk] = true;
}

TDXInput::TJoyReading TDXInput::ReadGamepad() {
  auto* pad = static_cast<SDL_GameController*>(pad_);
  TJoyReading r;
  r.present = true;
  r.x = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  r.y = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  auto held = [&](SDL_GameControllerButton b) {
    const size_t role = size_t(PadButtonOf(b));
    if (!SDL_GameControllerGetButton(pad, b)) {
      padIgnored_.reset(role);
      return false;
    }
    return !padIgnored_.test(role);
  };
  r.hatUp = held(SDL_CONTROLLER_BUTTON_DPAD_UP);
  r.hatDown = held(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  r.hatLeft = held(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  r.hatRight = held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  // South throws (Button1), west or east changes the broom (Button2), Back is Esc (Button32).
  // Start gives F4 as a key command (the message loop), not a held state.
  if (held(SDL_CONTROLLER_BUTTON_A)) r.buttons |= 1u << (isButton1 - isButton1);
  const bool west = held(SDL_CONTROLLER_BUTTON_X), east = held(SDL_CONTROLLER_BUTTON_B);
  if (west || east) r.buttons |= 1u << (isButton2 - isButton1);
  if (held(SDL_CONTROLLER_BUTTON_BACK)) r.buttons |= 1u << (isButton32 - isButton1);
  return r;
}

TDXInput::TJoyReading TDXInput::ReadJoystick() {
  if (JoystickSource) return JoystickSource();
  TJoyReading r;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return r;
  // Plugging a device in or out during play: drop a detached one, open the first one found.
  DevicesChanged();
  if (pad_) return ReadGamepad();
  auto* joy = static_cast<SDL_Joystick*>(joystick_);
  if (!joy) return r;
  r.present = true;
  if (SDL_JoystickNumAxes(joy) >= 2) {
    r.x = ScaleAxis(SDL_JoystickGetAxis(joy, 0));
    r.y = ScaleAxis(SDL_JoystickGetAxis(joy, 1));
  }
  const int buttons = std::min(32, SDL_JoystickNumButtons(joy));
  for (int b = 0; b < buttons; ++b)
    if (SDL_JoystickGetButton(joy, b)) r.buttons |= 1u << b;
  if (SDL_JoystickNumHats(joy) > 0) {
    const Uint8 hat = SDL_JoystickGetHat(joy, 0);
    r.hatUp = hat & SDL_HAT_UP;
    r.hatDown = hat & SDL_HAT_DOWN;
    r.hatLeft = hat & SDL_HAT_LEFT;
    r.hatRight = hat & SDL_HAT_RIGHT;
  }
  return r;
}

void TDXInput::Update() {
  TDXInputStates s;
  // Nothing is read while the window is not in the foreground.
  if (!ActiveOnly || foreground_) {
    TKeyFlags keys{};
    ReadKeyboard(keys);
    for (size_t vk = 0; vk < keys.size(); ++vk)
      if (ignored_.test(vk)) {
        if (keys[vk]) keys[vk] = false;
        else ignored_.reset(vk);
      }
    s |= StatesForKeys(KeyAssigns, keys);
    s |= StatesForJoystick(ReadJoystick());
  }
  // New states are added and released ones removed; the result equals this poll's set.
  for (int i = 0; i < kInputStateCount; ++i) {
    const auto st = TDXInputState(i);
    if (s.Has(st) && !previous_.Has(st)) States.Include(st);
    if (!s.Has(st) && previous_.Has(st)) States.Exclude(st);
  }
  previous_ = s;
}

}  // namespace wv
