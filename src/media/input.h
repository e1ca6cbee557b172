// The polled input states: four directions and thirty-two buttons, each bound to up to three
// keys, plus the first joystick or gamepad.
#pragma once
#include <bitset>
#include <cstdint>

namespace wv {

enum TDXInputState : int {
  isUp = 0, isDown, isLeft, isRight,
  isButton1, isButton2, isButton3, isButton4, isButton5, isButton6, isButton7, isButton8,
  isButton9, isButton10, isButton11, isButton12, isButton13, isButton14, isButton15, isButton16,
  isButton17, isButton18, isButton19, isButton20, isButton21, isButton22, isButton23, isButton24,
  isButton25, isButton26, isButton27, isButton28, isButton29, isButton30, isButton31, isButton32,
};
constexpr int kInputStateCount = 36;

class TDXInputStates {
 public:
  bool Has(TDXInputState s) const { return bits_.test(size_t(s)); }
  void Include(TDXInputState s) { bits_.set(size_t(s)); }
  void Exclude(TDXInputState s) { bits_.reset(size_t(s)); }
  bool Empty() const { return bits_.none(); }
  bool operator==(const TDXInputStates&) const = default;
  TDXInputStates& operator|=(const TDXInputStates& o) { bits_ |= o.bits_; return *this; }

 private:
  std::bitset<kInputStateCount> bits_;
};

}  // namespace wv

#include <array>
#include <functional>

namespace wv {

// Virtual-key codes of the keys the game uses.
enum : uint16_t {
  VK_BACK = 8, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_ESCAPE = 27,
  VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_NUMPAD0 = 96, VK_NUMPAD2 = 98, VK_NUMPAD4 = 100, VK_NUMPAD5 = 101, VK_NUMPAD6 = 102, VK_NUMPAD8 = 104,
  VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115,
};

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
