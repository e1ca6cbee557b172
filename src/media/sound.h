// The sound list and the music player. Sounds are looked up by name without regard to case and
// played without waiting; several copies of one sound may sound at once. With no sound device
// everything runs silently.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media/limiter.h"

namespace wv {

// Raised by Find for an unknown name: "Wave '%s' not found".
class EWaveNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDXSound;

class TWaveCollectionItem {
 public:
  TWaveCollectionItem(std::string name, std::vector<uint8_t> wave);
  ~TWaveCollectionItem();
  const std::string& Name() const { return name_; }
  int Channels() const { return channels_; }
  int Bits() const { return bits_; }
  int SampleRate() const { return rate_; }
  double Seconds() const;
  // The sound's level in the mix, in hundredths of a decibel: 0 plays the wave at its own level,
  // negative values play it softer.
  int Volume() const { return volume_; }
  void SetVolume(int hundredthsOfDb) { volume_ = hundredthsOfDb < 0 ? hundredthsOfDb : 0; }
  // Starts a copy of the sound; never waits. Finished copies are reused, otherwise a new one is made.
  void Play(bool wait = false);
  // Copies made so far (playing or finished).
  int CopyCount() const { return int(channels_used_.size()); }
  // How often the game asked for the sound, with or without a device.
  uint64_t PlayRequests() const { return requests_; }
  void AttachTo(TDXSound* device);

 private:
  friend class TDXSound;
  std::string name_;
  std::vector<uint8_t> wave_;
  int channels_ = 1, bits_ = 8, rate_ = 22050;
  uint32_t dataBytes_ = 0;
  int volume_ = 0;
  uint64_t requests_ = 0;
  TDXSound* device_ = nullptr;
  void* chunk_ = nullptr;              // the mixer's decoded copy
  std::vector<int> channels_used_;     // mixer channels holding this sound's copies, oldest first
};

// The sound device: opened at start-up; a failure is swallowed and leaves it silent. The mixer
// adds music and effects in floating point and the limiter keeps the sum below full scale.
class TDXSound {
 public:
  TDXSound();
  ~TDXSound();
  TDXSound(const TDXSound&) = delete;  // the mixer holds on to the limiter inside
  TDXSound& operator=(const TDXSound&) = delete;
  bool Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }
  // A mixer channel for a new copy.
  int NewChannel();
  // The player's volumes, 0 to 100 per cent each; 100 is the game's own mix and 0 silence, and
  // the steps between follow the ear (the level goes with the square of the share). The music
  // changes at once, effects from their next start. Kept while no device is open.
  void SetVolumes(int musicPercent, int effectsPercent);
  int MusicPercent() const { return musicPercent_; }
  int EffectsPercent() const { return effectsPercent_; }
  // The mixer volume (0 to 128) of an effect at the given level with the player's effects volume.
  int EffectMixerVolume(int hundredthsOfDb) const;
  bool ChannelPlaying(int channel) const;

 private:
  bool initialized_ = false;
  int channelCount_ = 0;
  int musicPercent_ = 100, effectsPercent_ = 100;
  TMixLimiter limiter_;  // used by the audio thread while the device is open
  std::vector<bool> taken_;  // channels owned by a sound's copies
};

class TDXWaveList {
 public:
  void LoadEmbedded();
  void Add(std::unique_ptr<TWaveCollectionItem> item);
  TWaveCollectionItem& Find(std::string_view name);
  int Count() const { return int(items_.size()); }
  TWaveCollectionItem& Item(int i) { return *items_[size_t(i)]; }
  void AttachTo(TDXSound* device);

 private:
  std::vector<std::unique_ptr<TWaveCollectionItem>> items_;
  std::unordered_map<std::string, TWaveCollectionItem*> index_;
};

// Raised by the music player: the media device's error text, or "Kein MCI-Gerät geöffnet"
// for a command while nothing is open.
class EMCIDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The background music player for one MIDI file.
class TMediaPlayer {
 public:
  ~TMediaPlayer();
  std::string FileName;
  void Open();    // raises EMCIDeviceError
  void Rewind();  // back to the start
  void Play();    // from the current position
  void Stop();    // keeps the position
  bool IsOpen() const { return open_; }
  // Whether the music is sounding (or would, on a machine without a sound device).
  bool Playing() const { return playing_; }
  void Close();

 private:
  void* music_ = nullptr;  // the mixer's music; null without a sound device
  std::vector<uint8_t> data_;  // the file's bytes, which the mixer's music is read from
  bool open_ = false;
  bool started_ = false;  // the mixer has the music loaded (playing or paused)
  bool playing_ = false;
};

}  // namespace wv
