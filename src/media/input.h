// The polled input states: four directions and thirty-two buttons, each bound to up to three
// keys, plus the first joystick or gamepad. A gamepad that SDL knows (its game-controller
// mapping, which includes the community's database) is read by its buttons' roles; any other
// joystick by its raw axes, hat and buttons.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "common/inputstates.h"

namespace wv {

// Which virtual keys are held, indexed by code 0..255.
using TKeyFlags = std::array<bool, 256>;

// A gamepad's buttons by their role (the south button is A on one pad and a cross on another).
enum class TPadButton : uint8_t { South, East, West, North, Back, Start, Up, Down, Left, Right, Other };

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
  // A gamepad's button that gave a key command (the south button that opened a menu entry)
  // stays out of the states until it is released.
  void IgnorePadUntilReleased(TPadButton b) { padIgnored_.set(size_t(b)); }
  // Plugging and unplugging: closes a device that is gone and opens the first one present. The
  // message loop calls it when a device comes or goes; a poll does too.
  void DevicesChanged();
  // Whether the open device is read as a gamepad through its mapping (false: none, or a raw joystick).
  bool ReadsGamepad() const { return pad_ != nullptr; }
  // The role of an SDL game-controller button.
  static TPadButton PadButtonOf(int controllerButton);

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
  TJoyReading ReadGamepad();
  void ReadKeyboard(TKeyFlags& keys);
  bool foreground_ = true;
  TDXInputStates previous_;
  std::bitset<256> ignored_;
  void* joystick_ = nullptr;  // SDL_Joystick of the open device (also under a gamepad)
  void* pad_ = nullptr;       // SDL_GameController when the open device has a mapping
  std::bitset<size_t(TPadButton::Other) + 1> padIgnored_;
};

// The game's key table.
std::array<std::array<int32_t, 3>, kInputStateCount> DefaultKeyAssigns();

}  // namespace wv
