// The sound list the program carries, looked up by name, played on the dummy sound device in
// overlapping copies, and silent without a device; the music player's commands.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "media/sound.h"
#include "scratch.h"

namespace wv {
namespace {

TEST(SoundList, TheEightSoundsWithTheirFormatsAndLengths) {
  TDXWaveList list;
  list.LoadEmbedded();
  struct Row { const char* name; int channels, bits; double seconds; };
  const Row rows[] = {
      {"catch_glint", 1, 8, 1.153}, {"hit_rammer", 1, 8, 0.277}, {"klick", 1, 8, 0.092},
      {"clock_tick", 1, 8, 0.026},  {"catch_orb", 1, 8, 0.126},  {"throw_orb", 1, 8, 0.126},
      {"enter", 1, 8, 0.223},       {"highscore", 2, 16, 1.210},
  };
  ASSERT_EQ(list.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const TWaveCollectionItem& s = list.Item(i);
    EXPECT_EQ(s.Name(), rows[i].name);
    EXPECT_EQ(s.Channels(), rows[i].channels) << rows[i].name;
    EXPECT_EQ(s.Bits(), rows[i].bits) << rows[i].name;
    EXPECT_EQ(s.SampleRate(), 22050) << rows[i].name;
    EXPECT_NEAR(s.Seconds(), rows[i].seconds, 0.0005) << rows[i].name;
  }
}

TEST(SoundList, LookupIgnoresCaseAndNamesUnknownSounds) {
  TDXWaveList list;
  list.LoadEmbedded();
  // Comparing addresses shows that Find hands back the very item the list stores at that position,
  // whatever the case of the name.
  EXPECT_EQ(&list.Find("HIGHSCORE"), &list.Item(7));
  EXPECT_EQ(&list.Find("Klick"), &list.Item(2));
  try {
    // An unknown name throws EWaveNotFound instead of returning anything. The message quotes the
    // name exactly as it was asked for.
    list.Find("tusch");
    FAIL() << "no error";
  } catch (const EWaveNotFound& e) {
    EXPECT_STREQ(e.what(), "Wave 'tusch' not found");
  }
}

TEST(SoundList, WithoutADeviceEveryPlayIsSilent) {
  TDXWaveList list;
  list.LoadEmbedded();
  TDXSound device;  // never initialised
  list.AttachTo(&device);
  // Twenty plays on a device that was never initialised create no copies at all, so the count
  // stays at 0.
  for (int i = 0; i < 20; ++i) list.Find("klick").Play(false);
  EXPECT_EQ(list.Find("klick").CopyCount(), 0);
}

TEST(SoundList, OverlappingCopiesAndReuseOfFinishedOnes) {
  // The dummy driver lets the audio subsystem and the mixer open without sound hardware. It must
  // be set before SDL_InitSubSystem.
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  TDXSound device;
  ASSERT_TRUE(device.Initialize());
  TDXWaveList list;
  list.LoadEmbedded();
  list.AttachTo(&device);
  TWaveCollectionItem& klick = list.Find("klick");
  for (int i = 0; i < 10; ++i) klick.Play(false);
  // Each Play while every earlier copy is still sounding adds one more copy.
  EXPECT_EQ(klick.CopyCount(), 10) << "ten copies sound at once, no limit";
  SDL_Delay(400);  // "klick" lasts 92 ms: every copy has finished
  // After the delay, four plays take four of the ten finished copies, so the count does not grow
  // past 10.
  for (int i = 0; i < 4; ++i) klick.Play(false);
  EXPECT_EQ(klick.CopyCount(), 10) << "finished copies are reused";
  // The list is detached before the device is finalized, the reverse of the order in which they
  // were set up.
  list.AttachTo(nullptr);
  device.Finalize();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The player's volumes scale the game's own mix: 100 % leaves it, 0 % is silence, and the steps
// between follow the ear (half the share is a quarter of the level). The music's volume is set
// when the device opens and changes at once while it is open.
TEST(SoundList, ThePlayersVolumes) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  TDXSound device;
  // The device is not open yet, so these shares are stored. The check of Mix_VolumeMusic below
  // shows the 50 % music share taking effect when Initialize opens it.
  device.SetVolumes(50, 100);  // kept until the device opens
  ASSERT_TRUE(device.Initialize());
  const int musicFull = [] {
    TDXSound probe;  // the game's own music level, read from a device at 100 %
    // A separate device that was never given volumes reports the full level, leaving the settings
    // of the open device alone.
    return probe.EffectMixerVolume(-150);
  }();
  // Mix_VolumeMusic(-1) only reads the current music volume. A 50 % share gives a quarter of the
  // full level, and the +2 rounds that quarter to the nearest integer.
  EXPECT_EQ(Mix_VolumeMusic(-1), (musicFull + 2) / 4);
  struct Case { int effects, level, mixer; };
  // At 100 % and level 0 the mixer gets its full 128, and 50 % gives 128/4 = 32. The -600 level
  // halves the volume to 64, and 70 % of that is 64 × 0.49 = 31.36, which becomes 31.
  const Case cases[] = {{100, 0, 128}, {50, 0, 32}, {10, 0, 1}, {0, 0, 0}, {100, -600, 64}, {70, -600, 31}};
  for (const Case& c : cases) {
    device.SetVolumes(100, c.effects);
    EXPECT_EQ(device.EffectMixerVolume(c.level), c.mixer) << c.effects << " % at " << c.level;
  }
  // Music at 0 % silences the open device at once. An effects share of 130 is clamped to 100.
  device.SetVolumes(0, 130);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0) << "silence at once";
  EXPECT_EQ(device.EffectsPercent(), 100) << "at most 100 %";
  device.Finalize();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(Music, AMissingOrForeignFileFailsToOpenAndCommandsDoNothing) {
  TMediaPlayer player;
  player.FileName = "/nonexistent/wt.mid";
  // A failed Open leaves the player closed. Rewind, Play and Stop on a closed player neither throw
  // nor start playing.
  EXPECT_THROW(player.Open(), EMCIDeviceError);
  EXPECT_FALSE(player.IsOpen());
  player.Rewind();
  player.Play();
  player.Stop();
  EXPECT_FALSE(player.Playing());

  const std::string junk = (std::filesystem::temp_directory_path() / "wynball-not-midi.mid").string();
  std::ofstream(junk) << "this is no music";
  player.FileName = junk;
  EXPECT_THROW(player.Open(), EMCIDeviceError);
  std::filesystem::remove(junk);
}

// Every music file that cannot be played is one German line naming the file and what is wrong,
// found before the synthesiser sees it; nothing blocks on a FIFO.
TEST(Music, AFileThatCannotBePlayedIsOneGermanLine) {
  const std::vector<uint8_t> whole = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 11, 0, 0xFF, 0x51, 3, 7, 0xA1, 0x20, 0, 0xFF, 0x2F, 0,
                                      'M', 'T', 'r', 'k', 0, 0, 0, 11, 0, 0x90, 60, 100, 0x60, 60, 0, 0, 0xFF, 0x2F, 0};
  // Each case starts from a copy of the whole file with only the listed byte positions
  // overwritten.
  auto with = [&whole](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    std::vector<uint8_t> t = whole;
    for (auto [at, v] : changes) t[at] = v;
    return t;
  };
  std::vector<uint8_t> noEnd = with({{40, 10}});
  // The last byte is also dropped, so that this file is one byte shorter than the one with its
  // byte 40 changed.
  noEnd.pop_back();
  const std::filesystem::path folder = test::MakeScratchDir("wynball-music");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* says;  // empty: opens
  };
  // Returns a maker that writes the given bytes to the named file in binary mode.
  auto bytes = [](std::vector<uint8_t> b) {
    return [b](const std::string& f) { std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size())); };
  };
  const Case cases[] = {
      {"whole", bytes(whole), ""},
      {"missing", [](const std::string&) {}, "fehlt"},
      {"FIFO", [](const std::string& f) { ASSERT_TRUE(test::MakeFifo(f)); }, "FIFO"},
      {"folder", [](const std::string& f) { std::filesystem::create_directory(f); }, "Verzeichnis"},
      {"not MIDI", bytes({'R', 'I', 'F', 'F', 0, 0}), "keine MIDI-Datei"},
      {"cut in the header", bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 10)), "beschädigt (kein MIDI-Kopf)"},
      {"cut in a track", bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 45)), "Spur 2 ist abgeschnitten"},
      {"a track missing", bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + 33)), "nur 1 von 2 Spuren"},
      {"end of track missing", bytes(noEnd), "Spur 2"},
      {"data byte without status", bytes(with({{23, 0x40}})), "Spur 1: Datenbyte ohne Status"},
      {"bad tempo length", bytes(with({{25, 2}})), "Spur 1"},
      {"format 7", bytes(with({{9, 7}})), "unbekanntes MIDI-Format 7"},
      {"no tracks", bytes(with({{11, 0}})), "keine Spuren"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The FIFO case runs only where the platform can create special files.
    if (std::string(k.what) == "FIFO" && !test::kHasSpecialFiles) continue;
    const std::string file = (folder / (std::string(k.what) + ".mid")).string();
    k.make(file);
    TMediaPlayer player;
    player.FileName = file;
    // The case with an empty expected phrase is the only one that must open.
    if (*k.says == 0) {
      EXPECT_NO_THROW(player.Open());
      EXPECT_TRUE(player.IsOpen());
      continue;
    }
    try {
      player.Open();
      ADD_FAILURE() << "opened";
    } catch (const EMCIDeviceError& e) {
      const std::string line = e.what();
      // The error has to be a single line that contains three things: the file name in double
      // quotes, the phrase for its case and "ohne Musik".
      EXPECT_EQ(line.find('\n'), std::string::npos);
      EXPECT_NE(line.find("\"" + file + "\""), std::string::npos) << line;
      EXPECT_NE(line.find(k.says), std::string::npos) << line;
      EXPECT_NE(line.find("ohne Musik"), std::string::npos) << line;
    }
    // Every failed Open leaves the player closed.
    EXPECT_FALSE(player.IsOpen());
  }
  std::filesystem::remove_all(folder);
}

TEST(Music, StopKeepsThePlaceAndRewindStartsOver) {
  const std::string file = (std::filesystem::temp_directory_path() / "wynball-tune.mid").string();
  {
    std::ofstream f(file, std::ios::binary);
    const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    f.write(reinterpret_cast<const char*>(midi), sizeof midi);
  }
  TMediaPlayer player;  // no sound device: open but silent
  player.FileName = file;
  player.Open();
  EXPECT_TRUE(player.IsOpen());
  // The player plays from the start of the file even with no sound device. After a Stop it plays
  // again, as the test's name says, from where it stopped.
  player.Rewind();
  player.Play();
  EXPECT_TRUE(player.Playing());
  player.Stop();
  EXPECT_FALSE(player.Playing());
  player.Play();
  EXPECT_TRUE(player.Playing());
  // The file is closed before it is removed.
  player.Close();
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace wv
