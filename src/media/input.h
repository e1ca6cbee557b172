// The polled input states: four directions and thirty-two buttons, each bound to up to three
// keys, plus the first joystick or gamepad.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "common/inputstates.h"

namespace wv {

// Which virtual keys are held, indexed by code 0..255.
using TKeyFlags = std::array<bool, 256>;

// The input component: polls the keyboard (by physical key position) and the first joystick
// into the 36 input states once per playing frame.
class TDXInput {
 public:
  TDXInput();
  ~TDXInput();
  // Three virtual-key codes per state; 0 means none.
  std::array<std::array<int32_t, 3>, kInputStateCount> KeyAssigns{};
  bool ActiveOnly = true;
  int DeadZonePercent = 50;
  int Range = 1000;

  void Update();  // the poll
  TDXInputStates States;

  // The window is in the foreground (set by the message loop).
  void SetForeground(bool foreground) { foreground_ = foreground; }
  bool Foreground() const { return foreground_; }
  // A key press that belongs to the window or to a key command, not to the flight (Alt+Enter,
  // the Enter that starts a round): the key stays out of the states until it is released, which
  // the message loop reports or a poll finds.
  void IgnoreUntilReleased(uint16_t vk) { ignored_.set(vk & 0xFF); }
  void KeyReleased(uint16_t vk) { ignored_.reset(vk & 0xFF); }
  bool Ignored(uint16_t vk) const { return ignored_.test(vk & 0xFF); }
  // Replaces the real keyboard, for tests: fills the held virtual keys.
  std::function<void(TKeyFlags&)> KeyboardSource;
  // Replaces the real joystick, for tests: axes already scaled, buttons 1..32.
  struct TJoyReading {
    bool present = false;
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    bool hatUp = false, hatDown = false, hatLeft = false, hatRight = false;
  };
  std::function<TJoyReading()> JoystickSource;

  // The states a key table gives for a set of held keys.
  static TDXInputStates StatesForKeys(const std::array<std::array<int32_t, 3>, kInputStateCount>& assigns,
                                      const TKeyFlags& keys);
  // The states a joystick reading gives.
  TDXInputStates StatesForJoystick(const TJoyReading& joy) const;
  // Scales a raw axis value (-32768 .. 32767) to -Range .. +Range with the dead zone applied.
  int32_t ScaleAxis(int32_t raw) const;
  // The virtual key at a physical key position (US layout positions), 0 for none.
  static uint16_t ScancodeToVk(int scancode);

 private:
  TJoyReading ReadJoystick();
  void ReadKeyboard(TKeyFlags& keys);
  bool foreground_ = true;
  TDXInputStates previous_;
  std::bitset<256> ignored_;
  void* joystick_ = nullptr;
};

// The game's key table.
std::array<std::array<int32_t, 3>, kInputStateCount> DefaultKeyAssigns();

}  // namespace wv
