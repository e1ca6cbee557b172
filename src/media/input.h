// The polled input states: four directions and thirty-two buttons, each bound to up to three
// keys, plus the gamepads and joysticks. Every attached device is opened; the one used last
// leads, and its held buttons and stick are the ones a round reads. A gamepad that SDL knows
// (its game-controller mapping, which includes the community's database) is read by its
// buttons' roles; any other joystick by its raw axes, hat and buttons.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/inputstates.h"

namespace wv {

// Which virtual keys are held, indexed by code 0..255.
using TKeyFlags = std::array<bool, 256>;

// A gamepad's buttons by their role (the south button is A on one pad and a cross on another).
enum class TPadButton : uint8_t { South, East, West, North, Back, Start, Up, Down, Left, Right, Other };

// A press of a pad's button as a command: a new press, or the repeat of a held direction (the
// d-pad, the stick or a hat held repeats as a held arrow key does).
struct TPadPress {
  TPadButton button = TPadButton::Other;
  bool repeated = false;
  bool operator==(const TPadPress&) const = default;
};

// The input component: polls the keyboard (by physical key position) and the leading joystick
// into the 36 input states once per playing frame, and turns the pads' presses into commands.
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
  // stays out of the leading device's states until it is released.
  void IgnorePadUntilReleased(TPadButton b);
  // Plugging and unplugging: closes the devices that are gone and opens every new one. The
  // message loop calls it when a device comes or goes; a poll does too.
  void DevicesChanged();
  // Whether the leading device is read as a gamepad through its mapping (false: none, or a raw joystick).
  bool ReadsGamepad() const;
  // How many devices are open.
  size_t PadCount() const { return devices_.size(); }
  // The leading device's name as SDL reports it ("" without one).
  std::string LeaderName() const;
  // The role of an SDL game-controller button.
  static TPadButton PadButtonOf(int controllerButton);

  // A joystick or game-controller event from the message loop (an SDL_Event): presses become
  // commands in presses, a press makes its device the leader, and the directions held are kept
  // for their repeats. now: the millisecond clock. Returns whether the event was a pad's.
  bool HandlePadEvent(const void* sdlEvent, uint32_t now, std::vector<TPadPress>& presses);
  // The repeats due by now of the directions the leading device holds: the first after
  // kRepeatDelayMs, then one every kRepeatEveryMs.
  void PadRepeats(uint32_t now, std::vector<TPadPress>& presses);
  // Milliseconds until the next repeat is due (UINT32_MAX when no direction is held).
  uint32_t MillisecondsToPadRepeat(uint32_t now) const;
  // For the end-to-end tests: SDL's virtual joysticks driven from a file the test appends lines
  // to ("N attach pad|stick", "N button B 0|1", "N tap B" (pressed and released at once),
  // "N axis A VALUE", "N hat H VALUE", "N detach"; N counts the attached devices from 0). The devices come and go through SDL as real ones do.
  // Returns false when the file cannot be opened.
  bool OpenTestPads(const std::string& file);
  // Carries out the lines added since the last call (the message loop calls it on each pass).
  void PumpTestPads();
  static constexpr uint32_t kRepeatDelayMs = 400;
  static constexpr uint32_t kRepeatEveryMs = 110;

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
  // The directions of a stick's two axes (raw, -32768 .. 32767) as d-pad roles: the dead zone
  // of the held states applies, so a press and a held state begin at the same deflection.
  // Bits: 1 up, 2 down, 4 left, 8 right.
  uint8_t StickDirections(int32_t x, int32_t y) const;
  // Scales a raw axis value (-32768 .. 32767) to -Range .. +Range with the dead zone applied.
  int32_t ScaleAxis(int32_t raw) const;
  // The virtual key at a physical key position (US layout positions), 0 for none.
  static uint16_t ScancodeToVk(int scancode);

 private:
  using TRoles = std::bitset<size_t(TPadButton::Other) + 1>;
  // One open joystick or gamepad.
  struct TDevice {
    int32_t id = -1;            // SDL's instance id
    void* joystick = nullptr;   // SDL_Joystick (also under a gamepad)
    void* pad = nullptr;        // SDL_GameController when it has a mapping
    TRoles ignored;             // roles kept out of its states until released
    TRoles held;                // command roles held, from its events
    uint8_t stick = 0, dpad = 0, hat = 0;  // directions held by each (bits as StickDirections)
    int32_t axisX = 0, axisY = 0;
    uint32_t repeatAt[4] = {};  // when each held direction repeats next
  };
  TDevice* Find(int32_t id);
  TDevice* Leader();
  const TDevice* Leader() const;
  static void Close(TDevice& d);
  // A device's command roles changed to now: new ones are pressed (and it leads).
  void RolesChanged(TDevice& d, const TRoles& now, uint32_t time, std::vector<TPadPress>& presses);
  static TRoles Directions(const TDevice& d);
  TJoyReading ReadJoystick();
  TJoyReading ReadGamepad(TDevice& d);
  TJoyReading ReadRaw(TDevice& d);
  void ReadKeyboard(TKeyFlags& keys);
  bool foreground_ = true;
  TDXInputStates previous_;
  std::bitset<256> ignored_;
  std::vector<TDevice> devices_;
  int32_t leader_ = -1;  // instance id of the leading device
  TFeedFile testPadFeed_;  // WYNBALL_TEST_PAD
  std::string testPadLine_;
  std::vector<void*> testPads_;  // the virtual devices' SDL_Joystick, in the order attached
};

// The game's key table.
std::array<std::array<int32_t, 3>, kInputStateCount> DefaultKeyAssigns();

}  // namespace wv
