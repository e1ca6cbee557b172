/*
 * A Button2 press outside the cooldown steps Current 0, 1, 2, 0, copies that broom's values and
 * shows the board.
 */
#include "objects/broomchange.h"

namespace wv {

void TBroomchange::Update(TBroomParams& broom, const TDXInputStates& states) {
  // Both count frames, not seconds.
  if (Cooldown > 0) Cooldown -= 1;
  if (BoardTime > 0) BoardTime -= 1;
  if (states.Has(isButton2) && Cooldown == 0) {
    Current += 1;
    if (Current > 2) Current = 0;
    Cooldown = 20;
    BoardTime = 200;
    broom = kBrooms[Current];
  }
}

}  // namespace wv
