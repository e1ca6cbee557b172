/*
 * Maps a sound event to a sound name by its position in a fixed table, and plays that sound from
 * the wave list while clearing the caller's event.
 */
#include "drawing/soundevents.h"

#include <array>

#include "media/sound.h"

namespace wv {
namespace {

// Sounds of the codes seClockTick .. seHitRammer, in code order.
constexpr std::array<std::string_view, 6> kEventSounds = {
    "clock_tick", "catch_glint", "catch_orb", "throw_orb", "enter", "hit_rammer",
};

}  // namespace

std::optional<std::string_view> SoundForEvent(TSoundEvent event) {
  const unsigned code = static_cast<unsigned>(event);
  // Only codes 0 to 5 index the table; any other value, after the cast to unsigned, gives no
  // sound.
  if (code < kEventSounds.size()) return kEventSounds[code];
  return std::nullopt;
}

void PlaySoundEvent(TDXWaveList& sounds, TSoundEvent& event) {
  const std::optional<std::string_view> sound = SoundForEvent(event);
  event = seNone;
  if (sound) sounds.Find(*sound).Play(false);
}

}  // namespace wv
