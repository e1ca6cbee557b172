#include "media/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "common/message.h"
#include "common/midifile.h"
#include "media/pack.h"

// Where no MIDI synthesiser is at hand (a browser; Windows, whose synthesiser SDL_mixer cannot
// reach), the music is the Ogg Vorbis file rendered from the same MIDI file with the same General
// MIDI sound font, beside it under the same name (wt.mid -> wt.ogg).
#if defined(__EMSCRIPTEN__) || defined(_WIN32)
#define WV_MUSIC_OGG 1
#endif

namespace wv {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

uint32_t Le(const std::vector<uint8_t>& w, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | (at + size_t(i) < w.size() ? w[at + size_t(i)] : 0);
  return v;
}

// The game's mix, levels in hundredths of a decibel. The effects come normalised close to full
// scale; here they are set a few decibels down and the music a little under its own level, so
// that an effect over the music stands clearly above it and still leaves headroom. The limiter
// on the mix catches what adds up beyond that (many effects at once).
constexpr int kMusicVolume = -150;
struct MixLevel {
  const char* name;
  int volume;
};
constexpr MixLevel kEffectVolumes[] = {
    {"catch_glint", -350}, {"hit_rammer", -550}, {"klick", -200}, {"clock_tick", -150},
    {"catch_orb", -150},   {"throw_orb", -150},  {"enter", -400}, {"highscore", -350},
};

// The mixer's volume (0 to 128) for a level in hundredths of a decibel.
int MixerVolume(int hundredthsOfDb) {
  const long v = std::lround(MIX_MAX_VOLUME * std::pow(10.0, hundredthsOfDb / 2000.0));
  return int(v < 0 ? 0 : v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v);
}

// A mixer volume with the player's share of it (per cent), following the ear: the square.
int Share(int mixerVolume, int percent) {
  const long p = std::clamp(percent, 0, 100);
  return int((mixerVolume * p * p + 5000) / 10000);
}

// The mixer's last step, on the audio thread: limits the mixed float samples in place.
void SDLCALL LimitMix(void* limiter, Uint8* stream, int len) {
  auto* l = static_cast<TMixLimiter*>(limiter);
  l->Process(reinterpret_cast<float*>(stream), len / int(sizeof(float)) / l->Channels());
}

}  // namespace

// ---- sound device ---------------------------------------------------------------------------

TDXSound::TDXSound() = default;
TDXSound::~TDXSound() { Finalize(); }

bool TDXSound::Initialize() {
  if (initialized_) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    PrintMessage(std::string("Kein Tonausgabegerät (") + SDL_GetError() + "); das Spiel läuft ohne Ton. Prüfe die "
                 "Tonausgabe des Systems und starte das Spiel neu.");
    return false;
  }
#ifdef WV_MUSIC_OGG
  Mix_Init(MIX_INIT_OGG);
#else
  Mix_Init(MIX_INIT_MID);
#endif
  // The mix is kept in floating point so that sums above full scale survive until the limiter;
  // SDL converts to whatever the hardware takes.
  if (Mix_OpenAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
    PrintMessage(std::string("Kein Tonausgabegerät (") + Mix_GetError() + "); das Spiel läuft ohne Ton. Prüfe die "
                 "Tonausgabe des Systems und starte das Spiel neu.");
    return false;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (format == AUDIO_F32SYS) {
    limiter_.Configure(rate, channels);
    Mix_SetPostMix(LimitMix, &limiter_);
  }
  Mix_VolumeMusic(Share(MixerVolume(kMusicVolume), musicPercent_));
  channelCount_ = Mix_AllocateChannels(16);
  taken_.assign(size_t(channelCount_), false);
  initialized_ = true;
  return true;
}

void TDXSound::Finalize() {
  if (!initialized_) return;
  Mix_HaltChannel(-1);
  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  initialized_ = false;
  channelCount_ = 0;
  taken_.clear();
}

int TDXSound::NewChannel() {
  // Every copy gets a channel of its own; the mixer grows as needed, so there is no limit.
  for (int c = 0; c < channelCount_; ++c)
    if (!taken_[size_t(c)]) {
      taken_[size_t(c)] = true;
      return c;
    }
  channelCount_ = Mix_AllocateChannels(channelCount_ + 8);
  taken_.resize(size_t(channelCount_), false);
  return NewChannel();
}

void TDXSound::SetVolumes(int musicPercent, int effectsPercent) {
  musicPercent_ = std::clamp(musicPercent, 0, 100);
  effectsPercent_ = std::clamp(effectsPercent, 0, 100);
  if (initialized_) Mix_VolumeMusic(Share(MixerVolume(kMusicVolume), musicPercent_));
}

int TDXSound::EffectMixerVolume(int hundredthsOfDb) const { return Share(MixerVolume(hundredthsOfDb), effectsPercent_); }

bool TDXSound::ChannelPlaying(int channel) const { return initialized_ && Mix_Playing(channel) != 0; }

// ---- one sound ------------------------------------------------------------------------------

TWaveCollectionItem::TWaveCollectionItem(std::string name, std::vector<uint8_t> wave)
    : name_(std::move(name)), wave_(std::move(wave)) {
  // Read the format block and the data size of the RIFF WAVE.
  size_t at = 12;
  while (at + 8 <= wave_.size()) {
    const uint32_t size = Le(wave_, at + 4, 4);
    if (!std::memcmp(&wave_[at], "fmt ", 4)) {
      channels_ = int(Le(wave_, at + 10, 2));
      rate_ = int(Le(wave_, at + 12, 4));
      bits_ = int(Le(wave_, at + 22, 2));
    } else if (!std::memcmp(&wave_[at], "data", 4)) {
      dataBytes_ = size;
    }
    at += 8 + size + (size & 1);
  }
}

TWaveCollectionItem::~TWaveCollectionItem() {
  if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

double TWaveCollectionItem::Seconds() const {
  const int frame = channels_ * bits_ / 8;
  return frame > 0 && rate_ > 0 ? double(dataBytes_) / frame / rate_ : 0.0;
}

void TWaveCollectionItem::AttachTo(TDXSound* device) {
  if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
  chunk_ = nullptr;
  channels_used_.clear();
  device_ = device && device->Initialized() ? device : nullptr;
  if (device_) chunk_ = Mix_LoadWAV_RW(SDL_RWFromConstMem(wave_.data(), int(wave_.size())), 1);
}

void TWaveCollectionItem::Play(bool wait) {
  ++requests_;
  if (!device_ || !chunk_) return;  // no sound device: silent
  int channel = -1;
  // Reuse the oldest copy that has finished; otherwise make a new one.
  for (size_t i = 0; i < channels_used_.size(); ++i)
    if (!device_->ChannelPlaying(channels_used_[i])) {
      channel = channels_used_[i];
      channels_used_.erase(channels_used_.begin() + long(i));
      break;
    }
  if (channel < 0) channel = device_->NewChannel();
  channels_used_.push_back(channel);
  Mix_HaltChannel(channel);
  Mix_Volume(channel, device_->EffectMixerVolume(volume_));
  Mix_SetPanning(channel, 255, 255);
  Mix_PlayChannel(channel, static_cast<Mix_Chunk*>(chunk_), 0);
  while (wait && Mix_Playing(channel)) SDL_Delay(10);
}

// ---- the list -------------------------------------------------------------------------------

void TDXWaveList::Add(std::unique_ptr<TWaveCollectionItem> item) {
  index_.emplace(Lower(item->Name()), item.get());
  items_.push_back(std::move(item));
}

void TDXWaveList::LoadEmbedded() {
  for (const TPackSound& s : EmbeddedPack().sounds) Add(std::make_unique<TWaveCollectionItem>(s.name, s.wave));
  for (const MixLevel& m : kEffectVolumes)
    if (auto it = index_.find(m.name); it != index_.end()) it->second->SetVolume(m.volume);
}

TWaveCollectionItem& TDXWaveList::Find(std::string_view name) {
  auto it = index_.find(Lower(name));
  if (it == index_.end()) throw EWaveNotFound("Wave '" + std::string(name) + "' not found");
  return *it->second;
}

void TDXWaveList::AttachTo(TDXSound* device) {
  for (auto& item : items_) item->AttachTo(device);
}

// ---- music ----------------------------------------------------------------------------------

namespace {
#ifndef WV_MUSIC_OGG
// Points the synthesiser at a General MIDI sound font; false when none is to be found.
bool UseSoundFont() {
  static int found = -1;
  if (found >= 0) return found == 1;
  found = 0;
  if (SDL_getenv("SDL_SOUNDFONTS")) return (found = 1) == 1;
  for (const char* sf : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                         "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2"}) {
    if (FILE* f = std::fopen(sf, "rb")) {
      std::fclose(f);
      Mix_SetSoundFonts(sf);
      return (found = 1) == 1;
    }
  }
  return false;
}

#endif

// A music file larger than this is no game music.
constexpr size_t kMaxMusicBytes = 16u << 20;
}  // namespace

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  // Each failure is one German line; the game then runs without music.
#ifdef WV_MUSIC_OGG
  std::string name = FileName;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".mid") == 0) name.replace(name.size() - 4, 4, ".ogg");
  const std::string file = "Die Musikdatei \"" + name + "\"";
#else
  const std::string& name = FileName;
  const std::string file = "Die Musikdatei \"" + FileName + "\"";
#endif
  const std::string silent = "; das Spiel läuft ohne Musik.";
  std::vector<uint8_t> bytes;
  const TReadResult r = ReadRegularFile(name, kMaxMusicBytes, bytes);
  // What the player can do: put the file back (the installed game has it in its share folder).
  const std::string reinstall = " Installiere das Spiel neu, um sie wiederzubekommen.";
  if (r.missing) throw EMCIDeviceError(file + " fehlt" + silent + reinstall);
  if (r.notRegular)
    throw EMCIDeviceError(file + " ist " + FileKindText(r.kind) + ", keine gewöhnliche Datei" + silent + reinstall);
  if (!r.ok)
    throw EMCIDeviceError(file + " kann nicht gelesen werden (" + SystemErrorText(r.err) + ")" + silent +
                          " Gib dir Leserechte an ihr (chmod a+r), dann spielt sie beim nächsten Start.");
  if (r.truncated) throw EMCIDeviceError(file + " ist zu groß für eine Musikdatei" + silent + reinstall);
#ifdef WV_MUSIC_OGG
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
    throw EMCIDeviceError(file + " ist keine Ogg-Datei" + silent);
  if (SDL_WasInit(SDL_INIT_AUDIO) && Mix_QuerySpec(nullptr, nullptr, nullptr)) {
    data_ = std::move(bytes);
    Mix_Music* m = Mix_LoadMUSType_RW(SDL_RWFromConstMem(data_.data(), int(data_.size())), MUS_OGG, 1);
    if (!m) {
      data_.clear();
      throw EMCIDeviceError(file + " kann nicht gespielt werden" + silent);
    }
    music_ = m;
  }
#else
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0)
    throw EMCIDeviceError(file + " ist keine MIDI-Datei" + silent + reinstall);
  // The synthesiser only notices damage while playing: check the file before handing it over.
  if (const std::string problem = MidiFileProblem(bytes.data(), bytes.size()); !problem.empty())
    throw EMCIDeviceError(file + " ist beschädigt (" + problem + ")" + silent + reinstall);
  // Without a sound device the player is open but silent, so the music switches still work.
  if (SDL_WasInit(SDL_INIT_AUDIO) && Mix_QuerySpec(nullptr, nullptr, nullptr)) {
    if (!UseSoundFont())
      throw EMCIDeviceError("Die Musik kann nicht gespielt werden: keine General-MIDI-Klangbank (SoundFont) gefunden" +
                            silent + " Installiere eine (etwa das Paket fluid-soundfont-gm) oder nenne eine mit "
                            "SDL_SOUNDFONTS.");
    data_ = std::move(bytes);
    Mix_Music* m = Mix_LoadMUSType_RW(SDL_RWFromConstMem(data_.data(), int(data_.size())), MUS_MID, 1);
    if (!m) {
      data_.clear();
      throw EMCIDeviceError(file + " kann nicht gespielt werden" + silent);
    }
    music_ = m;
  }
#endif
  open_ = true;
}

void TMediaPlayer::Close() {
  if (music_) {
    if (started_) Mix_HaltMusic();
    Mix_FreeMusic(static_cast<Mix_Music*>(music_));
  }
  music_ = nullptr;
  data_.clear();
  open_ = started_ = playing_ = false;
}

// Commands on a player whose file could not be opened do nothing: rounds go on silently.
void TMediaPlayer::Rewind() {
  if (!open_) return;
  if (music_ && started_) Mix_HaltMusic();
  started_ = playing_ = false;
}

void TMediaPlayer::Play() {
  if (!open_) return;
  if (music_) {
    if (started_ && Mix_PlayingMusic()) {
      Mix_ResumeMusic();
    } else {
      Mix_PlayMusic(static_cast<Mix_Music*>(music_), 0);
    }
  }
  started_ = true;
  playing_ = true;
}

void TMediaPlayer::Stop() {
  if (!open_) return;
  if (music_ && started_) Mix_PauseMusic();
  playing_ = false;
}

}  // namespace wv
