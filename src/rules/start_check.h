// The state a recorded round starts from, checked: what the new-round steps set is made again
// from the recorded random state, and what a round carries over from the one before must be what
// the rules can leave behind.
#pragma once
#include <cstdint>
#include <string>

#include "rules/replay.h"

namespace wv {

// The world a replay's start describes, as the round's objects.
void CopyStart(const TRoundStart& s, const TRoundRefs& r);
// Which objects of a round differ from the recorded start; empty when none does.
std::string StartMismatch(const TRoundStart& s, TReplayWorld& w, uint32_t randomAfter);
// What the round carries over from the one before lies within what the rules can produce; the
// first value that does not, or an empty text.
std::string CarriedOverBroken(const TRoundStart& s);

}  // namespace wv
