/*
 * Turns keyboard and joystick input into the polled input states and into pad commands. Update is
 * the poll. It reads the keyboard through ScancodeToVk and masks the ignored keys. It maps what is
 * left through KeyAssigns with StatesForKeys, merges the leading device's reading from
 * ReadJoystick, and brings States in step on the edges. Separately, the message loop passes SDL
 * events to HandlePadEvent, which keeps each device's held roles and directions, records new
 * presses and makes the pressing device the leader; PadRepeats and MillisecondsToPadRepeat then
 * time repeats from the repeatAt values it sets. DevicesChanged keeps devices_ in step with SDL's
 * attached joysticks, and PumpTestPads drives SDL virtual joysticks from a feed file.
 */
#include "media/input.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace wv {

// Each state gets up to three virtual-key codes; the value-initialised table leaves every other
// state and every unused slot at 0, which StatesForKeys skips as no key.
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

// Devices are closed through Close so that a gamepad closes its controller rather than the
// joystick under it; the virtual test joysticks are closed from their own list.
TDXInput::~TDXInput() {
  for (TDevice& d : devices_) Close(d);
  for (void* j : testPads_)
    if (j) SDL_JoystickClose(static_cast<SDL_Joystick*>(j));
}

bool TDXInput::OpenTestPads(const std::string& file) {
  return testPadFeed_.Open(file);
}

void TDXInput::PumpTestPads() {
  if (!testPadFeed_.IsOpen() || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  testPadFeed_.ReadNew(testPadLine_);
  size_t end;
  // Only complete lines are carried out: text after the last newline stays in testPadLine_ for a
  // later pass.
  while ((end = testPadLine_.find('\n')) != std::string::npos) {
    const std::string line = testPadLine_.substr(0, end);
    testPadLine_.erase(0, end + 1);
    char what[16] = {};
    int device = -1, a = 0, b = 0;
    // sscanf returns how many fields it filled. "attach" and "detach" need only the device and
    // verb, "tap" three fields, and button, axis and hat four; "0 axis 1 -20000" gives fields 4, a
    // 1, b -20000. %15s keeps the verb within what[16].
    const int fields = std::sscanf(line.c_str(), "%d %15s %d %d", &device, what, &a, &b);
    // Lines that do not parse, and negative device numbers, are skipped without notice.
    if (fields < 2 || device < 0) continue;
    const std::string verb = what;
    if (verb == "attach") {
      // A pad of the usual layout that SDL maps by itself, or a joystick without a mapping.
      const bool pad = line.find("pad") != std::string::npos;
      // Every device gets the controller's axis count and buttons up to the last d-pad button; a
      // stick also gets one hat, which HandlePadEvent and ReadRaw read as hat 0.
      SDL_VirtualJoystickDesc d;
      SDL_zero(d);
      d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      d.type = Uint16(pad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
      d.naxes = SDL_CONTROLLER_AXIS_MAX;
      d.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
      d.nhats = pad ? 0 : 1;
      // (1 << n) - 1 sets the low n bits, marking every declared button and axis as present.
      d.button_mask = (1u << d.nbuttons) - 1;
      d.axis_mask = (1u << d.naxes) - 1;
      d.name = pad ? "Test pad" : "Test stick";
      const int index = SDL_JoystickAttachVirtualEx(&d);
      // testPads_ grows to reach the device number, filling gaps with null; a failed attach or
      // open leaves a null slot, which later lines for that number skip.
      if (size_t(device) >= testPads_.size()) testPads_.resize(size_t(device) + 1, nullptr);
      testPads_[size_t(device)] = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      continue;
    }
    // Every verb but attach needs a live pad at that number.
    if (size_t(device) >= testPads_.size() || !testPads_[size_t(device)]) continue;
    auto* joy = static_cast<SDL_Joystick*>(testPads_[size_t(device)]);
    // Each change is taken in by SDL at once, as a device reports it: a press and its release
    // read in one pass are two events, not none.
    if (verb == "tap" && fields >= 3) {
      // A press and its release at once: a command, never a held button's repeat, however long
      // the test took between its lines.
      SDL_JoystickSetVirtualButton(joy, a, 1);
      // The update between the two settings lets SDL see the pressed state before the release; the
      // release itself is taken in by the update at the end of the loop.
      SDL_JoystickUpdate();
      SDL_JoystickSetVirtualButton(joy, a, 0);
    }
    // A tap matches none of these verbs, so after it only the closing update runs. Axis values are
    // clamped into the Sint16 range before conversion: 40000 becomes 32767.
    if (verb == "button" && fields == 4) SDL_JoystickSetVirtualButton(joy, a, Uint8(b));
    else if (verb == "axis" && fields == 4) SDL_JoystickSetVirtualAxis(joy, a, Sint16(std::clamp(b, -32768, 32767)));
    else if (verb == "hat" && fields == 4) SDL_JoystickSetVirtualHat(joy, a, Uint8(b));
    if (verb == "detach") {
      // The instance id is taken before closing because SDL detaches a virtual joystick by device
      // index, which is found again by that id; the slot stays null until a new attach.
      const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
      SDL_JoystickClose(joy);
      testPads_[size_t(device)] = nullptr;
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // Pushes this line's change into SDL, so its events come in the order of the lines.
    SDL_JoystickUpdate();
  }
}

// Closing a controller also closes the joystick under it, so the joystick is closed directly only
// for a raw device; both pointers are cleared either way.
void TDXInput::Close(TDevice& d) {
  if (d.pad) SDL_GameControllerClose(static_cast<SDL_GameController*>(d.pad));
  else if (d.joystick) SDL_JoystickClose(static_cast<SDL_Joystick*>(d.joystick));
  d.pad = d.joystick = nullptr;
}

// Maps SDL's button positions to roles; every other button, shoulders and stick clicks included,
// becomes Other, which HandlePadEvent drops.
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

// The pointer points into devices_ and is valid only until DevicesChanged erases or appends.
TDXInput::TDevice* TDXInput::Find(int32_t id) {
  for (TDevice& d : devices_)
    if (d.id == id) return &d;
  return nullptr;
}

// The device used last; while none has been used (or it is gone), the one attached last.
const TDXInput::TDevice* TDXInput::Leader() const {
  for (const TDevice& d : devices_)
    if (d.id == leader_) return &d;
  // back() is the device attached last because DevicesChanged appends new ones at the end.
  return devices_.empty() ? nullptr : &devices_.back();
}
// Reuses the const lookup; casting const away holds because *this is non-const here.
TDXInput::TDevice* TDXInput::Leader() { return const_cast<TDevice*>(std::as_const(*this).Leader()); }

bool TDXInput::ReadsGamepad() const {
  const TDevice* d = Leader();
  return d && d->pad;
}

std::string TDXInput::LeaderName() const {
  const TDevice* d = Leader();
  if (!d) return "";
  const char* name = d->pad ? SDL_GameControllerName(static_cast<SDL_GameController*>(d->pad))
                            : SDL_JoystickName(static_cast<SDL_Joystick*>(d->joystick));
  return name ? name : "";
}

// Flags the device that leads now; ReadGamepad and ReadRaw clear the flag at the first poll that
// finds the button up. Without a device it does nothing.
void TDXInput::IgnorePadUntilReleased(TPadButton b) {
  if (TDevice* d = Leader()) d->ignored.set(size_t(b));
}

namespace {

// Bit i of a direction mask (1 up, 2 down, 4 left, 8 right) stands for kDirections[i].
constexpr TPadButton kDirections[4] = {TPadButton::Up, TPadButton::Down, TPadButton::Left, TPadButton::Right};

// Gives the same four-bit mask as StickDirections; a hat held up-left gives 1 | 4 = 5.
uint8_t HatDirections(Uint8 hat) {
  return uint8_t((hat & SDL_HAT_UP ? 1 : 0) | (hat & SDL_HAT_DOWN ? 2 : 0) | (hat & SDL_HAT_LEFT ? 4 : 0) |
                 (hat & SDL_HAT_RIGHT ? 8 : 0));
}

}  // namespace

void TDXInput::DevicesChanged() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  // Walks backwards so that erasing index i leaves the indices still to visit in place.
  for (size_t i = devices_.size(); i-- > 0;) {
    if (SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(devices_[i].joystick))) continue;
    Close(devices_[i]);
    devices_.erase(devices_.begin() + std::ptrdiff_t(i));
  }
  // Every device present is opened, whatever stands before it: read through its game-controller
  // mapping when SDL has one for it, otherwise raw.
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    // A negative id is SDL's failure value; ids already open are skipped, so repeated calls open
    // each device once.
    if (id < 0 || Find(id)) continue;
    TDevice d;
    d.id = id;
    // The controller open needs its subsystem up; if it fails, the raw open below is tried
    // instead.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(i)) {
      if (SDL_GameController* pad = SDL_GameControllerOpen(i)) {
        d.pad = pad;
        d.joystick = SDL_GameControllerGetJoystick(pad);
      }
    }
    if (!d.joystick) d.joystick = SDL_JoystickOpen(i);
    // A device SDL cannot open is left out and is tried again on the next call.
    if (!d.joystick) continue;
    // Where its stick and hat rest now is no press: a stick that rests off its centre (worn, or
    // a wheel's pedal) is only pressed once it moves.
    auto* joy = static_cast<SDL_Joystick*>(d.joystick);
    if (d.pad) {
      auto* pad = static_cast<SDL_GameController*>(d.pad);
      d.axisX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
      d.axisY = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    } else if (SDL_JoystickNumAxes(joy) >= 2) {
      d.axisX = SDL_JoystickGetAxis(joy, 0);
      d.axisY = SDL_JoystickGetAxis(joy, 1);
    }
    // Seeding stick and hat from the resting position puts it into the "before" roles of the first
    // event, so only a change from there becomes a press.
    d.stick = StickDirections(d.axisX, d.axisY);
    if (!d.pad && SDL_JoystickNumHats(joy) > 0) d.hat = HatDirections(SDL_JoystickGetHat(joy, 0));
    devices_.push_back(d);
  }
}

// Goes through ScaleAxis, so the dead zone matches the held states. With Range 1000 and
// DeadZonePercent 50, raw y -20000 scales to -610, past the 500 limit, giving 1 (up); raw x 10000
// scales to 305, inside it, giving nothing.
uint8_t TDXInput::StickDirections(int32_t x, int32_t y) const {
  const int32_t sx = ScaleAxis(x), sy = ScaleAxis(y);
  return uint8_t((sy < 0 ? 1 : 0) | (sy > 0 ? 2 : 0) | (sx < 0 ? 4 : 0) | (sx > 0 ? 8 : 0));
}


// A direction counts when the stick, hat or dpad mask holds it.
TDXInput::TRoles TDXInput::Directions(const TDevice& d) {
  TRoles r;
  const uint8_t bits = d.stick | d.hat | d.dpad;
  for (int i = 0; i < 4; ++i)
    if (bits & (1 << i)) r.set(size_t(kDirections[i]));
  return r;
}

// Only roles that were off before and are on after become presses, so a release, or a change that
// keeps a role on, adds nothing; a device becomes leader only by a new press. Each new direction
// schedules its first repeat: pressed at now 1000, it repeats at 1400.
void TDXInput::RolesChanged(TDevice& d, const TRoles& before, uint32_t now, std::vector<TPadPress>& presses) {
  const TRoles after = d.held | Directions(d);
  const TRoles pressed = after & ~before;
  if (pressed.none()) return;
  leader_ = d.id;  // the device used last leads
  for (size_t role = 0; role < pressed.size(); ++role) {
    if (!pressed.test(role)) continue;
    presses.push_back(TPadPress{TPadButton(role), false});
    for (int i = 0; i < 4; ++i)
      if (kDirections[i] == TPadButton(role)) d.repeatAt[i] = now + kRepeatDelayMs;
  }
}

// Each handled branch snapshots the roles, updates one field, then lets RolesChanged compare.
// Events from a device not in devices_ are still reported as handled, with no effect.
bool TDXInput::HandlePadEvent(const void* event, uint32_t now, std::vector<TPadPress>& presses) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  TDevice* d = nullptr;
  switch (e.type) {
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      // Any hot-plug event resyncs the whole list rather than acting on the event's own index.
      DevicesChanged();
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      d = Find(e.cbutton.which);
      if (d && d->pad) {
        const TRoles before = d->held | Directions(*d);
        const TPadButton role = PadButtonOf(e.cbutton.button);
        // Buttons without a role are reported as handled without touching held.
        if (role == TPadButton::Other) return true;
        d->held.set(size_t(role), e.type == SDL_CONTROLLERBUTTONDOWN);
        RolesChanged(*d, before, now, presses);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      d = Find(e.caxis.which);
      // Only the left stick steers; other axes are consumed with no effect.
      if (d && d->pad && (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
        const TRoles before = d->held | Directions(*d);
        (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? d->axisX : d->axisY) = e.caxis.value;
        d->stick = StickDirections(d->axisX, d->axisY);
        RolesChanged(*d, before, now, presses);
      }
      return true;
    // A joystick without a mapping: its first two axes and first hat steer, its buttons 1 to 4
    // act as the south, east, west and north buttons. (A mapped pad sends these events too; it
    // is read by its roles above.)
    case SDL_JOYAXISMOTION:
      d = Find(e.jaxis.which);
      // Axis 0 is x and axis 1 is y; higher axes are consumed with no effect.
      if (d && !d->pad && e.jaxis.axis < 2) {
        const TRoles before = d->held | Directions(*d);
        (e.jaxis.axis == 0 ? d->axisX : d->axisY) = e.jaxis.value;
        d->stick = StickDirections(d->axisX, d->axisY);
        RolesChanged(*d, before, now, presses);
      }
      return true;
    case SDL_JOYHATMOTION:
      d = Find(e.jhat.which);
      if (d && !d->pad && e.jhat.hat == 0) {
        const TRoles before = d->held | Directions(*d);
        d->hat = HatDirections(e.jhat.value);
        RolesChanged(*d, before, now, presses);
      }
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      d = Find(e.jbutton.which);
      if (d && !d->pad && e.jbutton.button < 4) {
        // Raw button 0..3 becomes South, East, West, North, which are also roles 0..3, so ReadRaw
        // can clear ignored flags by the raw button index.
        static constexpr TPadButton kRaw[4] = {TPadButton::South, TPadButton::East, TPadButton::West,
                                               TPadButton::North};
        const TRoles before = d->held | Directions(*d);
        d->held.set(size_t(kRaw[e.jbutton.button]), e.type == SDL_JOYBUTTONDOWN);
        RolesChanged(*d, before, now, presses);
      }
      return true;
    default:
      return false;
  }
}

// Only the leader repeats. The signed difference keeps "due" correct across the wrap of the 32-bit
// millisecond clock.
void TDXInput::PadRepeats(uint32_t now, std::vector<TPadPress>& presses) {
  TDevice* d = Leader();
  if (!d) return;
  const TRoles held = d->held | Directions(*d);
  for (int i = 0; i < 4; ++i) {
    if (!held.test(size_t(kDirections[i])) || int32_t(now - d->repeatAt[i]) < 0) continue;
    // With repeatAt 1400 and now 1450, the next repeat is 1510; at now 1700, more than 110 ms
    // late, it becomes 1810 instead of catching up in a burst.
    presses.push_back(TPadPress{kDirections[i], true});
    // A loop that fell far behind repeats once, not in a burst.
    d->repeatAt[i] = int32_t(now - d->repeatAt[i]) > int32_t(kRepeatEveryMs) ? now + kRepeatEveryMs
                                                                              : d->repeatAt[i] + kRepeatEveryMs;
  }
}

// The smallest wait over the held directions, 0 for one already due: repeatAt 1400 at now 1350
// gives 50.
uint32_t TDXInput::MillisecondsToPadRepeat(uint32_t now) const {
  const TDevice* d = Leader();
  uint32_t wait = UINT32_MAX;
  if (!d) return wait;
  const TRoles held = d->held | Directions(*d);
  for (int i = 0; i < 4; ++i)
    if (held.test(size_t(kDirections[i])))
      wait = std::min<uint32_t>(wait, int32_t(d->repeatAt[i] - now) > 0 ? d->repeatAt[i] - now : 0);
  return wait;
}

// Letters, digits 1 to 9, F1 to F12 and keypad 1 to 9 are runs in SDL's scancode order, so an
// offset maps each of them; 0 has its own case because SDL places its scancode after 9. Unlisted
// scancodes give 0, which ReadKeyboard drops.
uint16_t TDXInput::ScancodeToVk(int sc) {
  // SDL_SCANCODE_C lies two past A, giving 'C'.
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

// A state is set when any of its codes is held, and the first held one is enough; codes outside
// 1..255, including 0 for an empty slot, are skipped.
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

// Clamping at -32767 makes the scale symmetric, so -32768 and 32767 both reach ±Range; the 64-bit
// product cannot overflow even for a large Range.
int32_t TDXInput::ScaleAxis(int32_t raw) const {
  raw = std::clamp(raw, -32767, 32767);
  const int32_t scaled = int32_t(int64_t(raw) * Range / 32767);
  // A deflection within the dead zone (a share of the half range) counts as centred.
  return std::abs(scaled) * 100 <= Range * DeadZonePercent ? 0 : scaled;
}

// Bit b of buttons becomes isButton1 + b, so bit 31 is isButton32; stick and hat both set
// directions. A reading without present sets nothing.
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

// keys is cleared first, so a source only needs to set the keys it holds. The SDL path needs the
// video subsystem.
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

// held() clears a role's ignored flag once the button is seen up and otherwise reports the button
// only when it is not ignored, so an ignored press stays out until it is released and pressed
// again.
TDXInput::TJoyReading TDXInput::ReadGamepad(TDevice& d) {
  auto* pad = static_cast<SDL_GameController*>(d.pad);
  TJoyReading r;
  r.present = true;
  r.x = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  r.y = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  auto held = [&](SDL_GameControllerButton b) {
    const size_t role = size_t(PadButtonOf(b));
    if (!SDL_GameControllerGetButton(pad, b)) {
      d.ignored.reset(role);
      return false;
    }
    return !d.ignored.test(role);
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

// Axes 0 and 1 and hat 0 steer; buttons past 32 are cut off to fit the 32-bit mask, and only the
// first four carry ignored flags.
TDXInput::TJoyReading TDXInput::ReadRaw(TDevice& d) {
  auto* joy = static_cast<SDL_Joystick*>(d.joystick);
  TJoyReading r;
  r.present = true;
  if (SDL_JoystickNumAxes(joy) >= 2) {
    r.x = ScaleAxis(SDL_JoystickGetAxis(joy, 0));
    r.y = ScaleAxis(SDL_JoystickGetAxis(joy, 1));
  }
  const int buttons = std::min(32, SDL_JoystickNumButtons(joy));
  for (int b = 0; b < buttons; ++b) {
    if (!SDL_JoystickGetButton(joy, b)) {
      if (b < 4) d.ignored.reset(size_t(b));  // the roles of buttons 1 to 4 (see HandlePadEvent)
      continue;
    }
    if (b < 4 && d.ignored.test(size_t(b))) continue;
    r.buttons |= 1u << b;
  }
  if (SDL_JoystickNumHats(joy) > 0) {
    const Uint8 hat = SDL_JoystickGetHat(joy, 0);
    r.hatUp = hat & SDL_HAT_UP;
    r.hatDown = hat & SDL_HAT_DOWN;
    r.hatLeft = hat & SDL_HAT_LEFT;
    r.hatRight = hat & SDL_HAT_RIGHT;
  }
  return r;
}

// A test source replaces all device handling. DevicesChanged runs on every poll, so devices_ is
// current even when no hot-plug event was handled.
TDXInput::TJoyReading TDXInput::ReadJoystick() {
  if (JoystickSource) return JoystickSource();
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return {};
  // Plugging a device in or out during play: drop the detached ones, open the new ones.
  DevicesChanged();
  // The round reads the leading device alone: a pad left on the table, or a stick that rests
  // off its centre, does not steer while another is in the player's hands.
  TDevice* d = Leader();
  if (!d) return {};
  return d->pad ? ReadGamepad(*d) : ReadRaw(*d);
}

// In the background with ActiveOnly set, s stays empty, so the loop below releases every held
// state.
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
  // previous_ keeps this poll's own set for the next poll's edges.
  previous_ = s;
}

}  // namespace wv
