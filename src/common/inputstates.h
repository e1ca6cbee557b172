// The polled input states a frame of play reads (four directions and thirty-two buttons) and the
// virtual-key codes of the keys the game uses. Shared by the input component, which fills them,
// and the rules, which read them.
#pragma once
#include <bitset>
#include <cstddef>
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

// Virtual-key codes of the keys the game uses.
enum : uint16_t {
  VK_BACK = 8, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_ESCAPE = 27,
  VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
  VK_NUMPAD0 = 96, VK_NUMPAD2 = 98, VK_NUMPAD4 = 100, VK_NUMPAD5 = 101, VK_NUMPAD6 = 102, VK_NUMPAD8 = 104,
  VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_F8 = 119,
  VK_F9 = 120,
};

}  // namespace wv
