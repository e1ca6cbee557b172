#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/types.h"
#include "drawing/soundevents.h"
#include "media/sound.h"

namespace wv {
namespace {

const char* const kAllSounds[] = {"catch_glint", "hit_rammer", "klick", "clock_tick",
                                  "catch_orb", "throw_orb", "enter", "highscore"};

// A list holding the named sounds only (no device: Play is silent).
TDXWaveList ListOf(const std::vector<std::string>& names) {
  TDXWaveList list;
  for (const std::string& n : names) list.Add(std::make_unique<TWaveCollectionItem>(n, std::vector<uint8_t>{}));
  return list;
}

TEST(SoundEvents, EachEventPlaysItsSound) {
  struct Case {
    TSoundEvent event;
    const char* sound;
  };
  const Case cases[] = {
      {seClockTick, "clock_tick"}, {seCatchGlint, "catch_glint"}, {seCatchOrb, "catch_orb"},
      {seThrowOrb, "throw_orb"},   {seEnter, "enter"},            {seHitRammer, "hit_rammer"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sound);
    // The event's own sound is looked up: a list with only that sound will do ...
    TDXWaveList only = ListOf({k.sound});
    TSoundEvent e = k.event;
    EXPECT_NO_THROW(PlaySoundEvent(only, e));
    EXPECT_EQ(e, seNone);
    // ... and a list with every other sound will not.
    std::vector<std::string> others;
    for (const char* n : kAllSounds)
      if (std::string(n) != k.sound) others.push_back(n);
    TDXWaveList without = ListOf(others);
    e = k.event;
    EXPECT_THROW(PlaySoundEvent(without, e), EWaveNotFound);
    EXPECT_EQ(e, seNone);  // cleared even then
  }
}

TEST(SoundEvents, NoneAndUnknownValuesPlayNothing) {
  TDXWaveList empty;
  for (int v : {6, 7, 100, 255}) {
    SCOPED_TRACE(v);
    TSoundEvent e = static_cast<TSoundEvent>(v);
    EXPECT_NO_THROW(PlaySoundEvent(empty, e));
    EXPECT_EQ(e, seNone);
  }
}

TEST(SoundEvents, RealSoundListWithoutDevice) {
  TDXWaveList sounds;
  sounds.LoadEmbedded();
  for (int v = 0; v <= 7; ++v) {
    TSoundEvent e = static_cast<TSoundEvent>(v);
    EXPECT_NO_THROW(PlaySoundEvent(sounds, e)) << v;
    EXPECT_EQ(e, seNone);
  }
}

}  // namespace
}  // namespace wv
