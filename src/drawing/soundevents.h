// Turns the sound event returned by an update into the matching sound of the sound list.
#pragma once
#include <optional>
#include <string_view>

#include "common/types.h"

namespace wv {

class TDXWaveList;

// The sound of an event code; none for seNone and for any value outside the table.
std::optional<std::string_view> SoundForEvent(TSoundEvent event);

// Plays the event's sound without waiting, if it has one, and sets event to seNone. The event is
// cleared first, so it is cleared even when the sound cannot be found.
void PlaySoundEvent(TDXWaveList& sounds, TSoundEvent& event);

}  // namespace wv
