// The background music: an upbeat reel-style theme in D major at 140 beats per minute for flute,
// fiddle, accordion, steel guitar, bass and drums, about two minutes fifty long.
//
// Form (bars of 4/4):  intro 4 | A 16 | B 16 | A' 16 | bridge 8 | C 16 (lifted to E major) |
//                      A'' 16 | outro 8 (slowing into the last chord).
// Melodies are written out by hand below; the accompaniment is generated from one chord per bar
// with a pattern per section, so each section has its own colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets.h"
#include "mus_midi.h"

namespace gen {

namespace {

using mus::Track;

constexpr int kPpq = 480;
constexpr int kEighth = kPpq / 2;
constexpr int kBar = 4 * kPpq;
constexpr double kBpm = 140.0;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "wynball_assetgen: music: %s\n", what.c_str());
  std::abort();
}

// ---------------------------------------------------------------- notation

// Pitch name such as "F#5" or "Bb4" to a MIDI key (C4 = 60).
int ParsePitch(const std::string& s) {
  static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') Fail("bad pitch '" + s + "'");
  int pc = kLetter[s[0] - 'A'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#') pc++, i++;
  else if (i < s.size() && s[i] == 'b') pc--, i++;
  if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') Fail("bad octave in '" + s + "'");
  return 12 * (s[i] - '0' + 1) + pc;
}

struct Note {
  int key;    // -1 for a rest
  int start;  // in eighths from the phrase start
  int len;    // in eighths
};

// A phrase: whitespace-separated notes "KEY[:eighths]" or "r[:eighths]", bars separated by '|'.
// Every bar must fill exactly eight eighths, which catches slips in the writing.
std::vector<Note> Phrase(const char* text, int bars) {
  std::vector<Note> out;
  int pos = 0, barStart = 0, barCount = 0;
  auto closeBar = [&]() {
    if (pos - barStart != 8)
      Fail("bar " + std::to_string(barCount + 1) + " of phrase \"" + std::string(text).substr(0, 40) +
           "...\" holds " + std::to_string(pos - barStart) + " eighths");
    barStart = pos;
    ++barCount;
  };
  std::string tok;
  const std::string src = std::string(text) + " ";
  for (char c : src) {
    if (c == ' ' || c == '|') {
      if (!tok.empty()) {
        const size_t colon = tok.find(':');
        const std::string name = tok.substr(0, colon);
        const int len = colon == std::string::npos ? 1 : std::atoi(tok.c_str() + colon + 1);
        if (len <= 0) Fail("bad length in '" + tok + "'");
        out.push_back({name == "r" ? -1 : ParsePitch(name), pos, len});
        pos += len;
        tok.clear();
      }
      if (c == '|') closeBar();
    } else {
      tok += c;
    }
  }
  closeBar();
  if (barCount != bars) Fail("phrase has " + std::to_string(barCount) + " bars, expected " + std::to_string(bars));
  return out;
}

struct Chord {
  int root;  // pitch class
  std::vector<int> tones;  // pitch classes, root first
};

// One chord per bar: "D", "Bm", "A7", "F#m".
std::vector<Chord> Chords(const char* text, int bars) {
  std::vector<Chord> out;
  std::string tok;
  const std::string src = std::string(text) + " ";
  for (char c : src) {
    if (c != ' ') {
      tok += c;
      continue;
    }
    if (tok.empty()) continue;
    size_t i = 1;
    std::string rootName = tok.substr(0, 1);
    if (i < tok.size() && (tok[i] == '#' || tok[i] == 'b')) rootName += tok[i++];
    const int root = ParsePitch(rootName + "4") % 12;
    const bool minor = i < tok.size() && tok[i] == 'm';
    if (minor) ++i;
    const bool seventh = i < tok.size() && tok[i] == '7';
    if (seventh) ++i;
    if (i != tok.size()) Fail("bad chord '" + tok + "'");
    Chord ch{root, {root, (root + (minor ? 3 : 4)) % 12, (root + 7) % 12}};
    if (seventh) ch.tones.push_back((root + 10) % 12);
    out.push_back(ch);
    tok.clear();
  }
  if (int(out.size()) != bars) Fail("chord list has " + std::to_string(out.size()) + " bars, expected " + std::to_string(bars));
  return out;
}

// Major scale of `tonic` (pitch class): shifts a key by scale steps, keeping any chromatic
// alteration, so a melody can be given a diatonic harmony a third below.
int ScaleShift(int key, int steps, int tonic) {
  static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  std::vector<int> scale;
  for (int k = 0; k < 128; ++k)
    for (int d : kMajor)
      if ((k - tonic + 120) % 12 == d) scale.push_back(k);
  int idx = 0;
  for (int i = 0; i < int(scale.size()); ++i)
    if (scale[size_t(i)] <= key) idx = i;
  const int j = std::clamp(idx + steps, 0, int(scale.size()) - 1);
  return scale[size_t(j)] + (key - scale[size_t(idx)]);
}

// Small fixed-seed generator for humanising velocities.
class Jitter {
 public:
  int operator()(int range) {
    s_ = s_ * 1103515245u + 12345u;
    return int((s_ >> 16) % uint32_t(2 * range + 1)) - range;
  }

 private:
  uint32_t s_ = 20240611u;
};

// ---------------------------------------------------------------- the band

enum Channel { kFlute = 0, kFiddle = 1, kAccordion = 2, kGuitar = 3, kBass = 4, kDrums = 9 };

// GM drum keys
constexpr int kKick = 36, kSideStick = 37, kSnare = 38, kClosedHat = 42, kPedalHat = 44,
              kOpenHat = 46, kCrash = 49, kRide = 51, kTambourine = 54, kFloorTom = 41,
              kLowTom = 45, kMidTom = 47, kHighTom = 50;

struct Band {
  Track tempo{"Wynball Vezozozi"};
  Track flute{"Flute"}, fiddle{"Fiddle"}, accordion{"Accordion"}, guitar{"Guitar"}, bass{"Bass"},
      drums{"Drums"};
  Jitter jit;

  static uint32_t At(int bar, int eighth = 0) { return uint32_t(bar * kBar + eighth * kEighth); }

  // Metric accent for a note starting at eighth `pos` of the bar.
  static int Accent(int pos) {
    switch (pos % 8) {
      case 0: return 100;
      case 4: return 92;
      case 2: case 6: return 86;
      default: return 76;
    }
  }

  // Plays a phrase. `legato` is the fraction of each note that sounds; `grace` adds a quick cut
  // from the scale note above before notes of a quarter or longer that fall on a beat.
  void Melody(Track& t, int ch, int bar, const std::vector<Note>& notes, double dyn, double legato,
              bool grace = false, int tonic = 2, int harmonySteps = 0) {
    for (const Note& n : notes) {
      if (n.key < 0) continue;
      const int key = harmonySteps ? ScaleShift(n.key, harmonySteps, tonic) : n.key;
      const uint32_t start = At(bar, n.start);
      uint32_t len = uint32_t(std::lround(n.len * kEighth * (n.len >= 4 ? 0.97 : legato)));
      int vel = Accent(n.start) + (n.len >= 2 ? 4 : 0) + jit(3);
      vel = int(std::lround(vel * dyn));
      if (grace && n.len >= 2 && n.start % 2 == 0) {
        const int cut = ScaleShift(key, 1, tonic);
        t.Note(start, 36, ch, cut, vel - 20);
        t.Note(start + 40, len - 40, ch, key, vel);
      } else {
        t.Note(start, len, ch, key, vel);
      }
    }
  }

  // Guitar strums. Style 0: on the beats only; 1: reel pattern (down, down-up, down, down-up);
  // 2: picked arpeggio in eighths.
  void Guitar(int bar, const std::vector<Chord>& chords, int style, double dyn) {
    for (size_t b = 0; b < chords.size(); ++b) {
      std::vector<int> voicing;
      int low = 47;
      while (low % 12 != chords[b].root) ++low;
      for (int k = low; k <= 71 && voicing.size() < 5; ++k)
        for (int pc : chords[b].tones)
          if (k % 12 == pc) voicing.push_back(k);
      const int barNo = bar + int(b);
      if (style == 2) {
        static const int order[8] = {0, 2, 3, 4, 1, 3, 2, 4};
        for (int e = 0; e < 8; ++e) {
          const int key = voicing[size_t(order[e]) % voicing.size()];
          guitar.Note(At(barNo, e), kEighth * 2 - 20, kGuitar, key, int((Accent(e) - 18 + jit(3)) * dyn));
        }
        continue;
      }
      struct Hit { int pos, len; bool up; int vel; };
      static const Hit beats[] = {{0, 2, false, 92}, {2, 2, false, 72}, {4, 2, false, 86}, {6, 2, false, 72}};
      static const Hit reel[] = {{0, 2, false, 96}, {2, 1, false, 78}, {3, 1, true, 62},
                                 {4, 2, false, 90}, {6, 1, false, 78}, {7, 1, true, 64}};
      const Hit* hits = style == 0 ? beats : reel;
      const int count = style == 0 ? 4 : 6;
      for (int h = 0; h < count; ++h) {
        const Hit& hit = hits[h];
        const size_t strings = hit.up ? 3 : voicing.size();
        for (size_t s = 0; s < strings; ++s) {
          // down strokes sound low to high, up strokes high to low, a string every 12 ticks
          const size_t idx = hit.up ? voicing.size() - 1 - s : s;
          const uint32_t start = At(barNo, hit.pos) + uint32_t(12 * s);
          const uint32_t len = uint32_t(hit.len * kEighth - 12 * int(s) - 30);
          guitar.Note(start, len, kGuitar, voicing[idx], int((hit.vel - 4 * int(s) + jit(3)) * dyn));
        }
      }
    }
  }

  // Accordion. Style 0: held chord for the whole bar; 1: short off-beat chords.
  void Accordion(int bar, const std::vector<Chord>& chords, int style, double dyn) {
    for (size_t b = 0; b < chords.size(); ++b) {
      std::vector<int> voicing;
      for (int k = 60; k <= 72; ++k)
        for (int pc : chords[b].tones)
          if (k % 12 == pc) voicing.push_back(k);
      const int barNo = bar + int(b);
      if (style == 0) {
        for (int k : voicing) accordion.Note(At(barNo), kBar - 30, kAccordion, k, int((72 + jit(2)) * dyn));
      } else {
        for (int e = 1; e < 8; e += 2)
          for (int k : voicing)
            accordion.Note(At(barNo, e), 110, kAccordion, k, int((e == 3 || e == 7 ? 80 : 70) * dyn + jit(2)));
      }
    }
  }

  // Bass. Style 0: held roots; 1: two-beat with a walk-up into the next chord; 2: walking
  // through the chord; 3: driving octaves in eighths.
  void Bass(int bar, const std::vector<Chord>& chords, int style, double dyn, int nextRoot = -1) {
    auto rootKey = [](int pc) {
      int k = 36;
      while (k % 12 != pc) ++k;
      return k;
    };
    for (size_t b = 0; b < chords.size(); ++b) {
      const int barNo = bar + int(b);
      const Chord& c = chords[b];
      const int root = rootKey(c.root);
      const int third = root + ((c.tones[1] - c.root + 12) % 12);
      const int fifth = root + 7;
      const int next = rootKey(b + 1 < chords.size() ? chords[b + 1].root : (nextRoot >= 0 ? nextRoot : c.root));
      const int approach = next > root ? next - 1 : next + 2;  // a step into the next root
      auto play = [&](int e, int len, int key, int vel) {
        bass.Note(At(barNo, e), uint32_t(len * kEighth - 25), kBass, key, int((vel + jit(3)) * dyn));
      };
      switch (style) {
        case 0:
          play(0, 8, root, 96);
          break;
        case 1:
          play(0, 2, root, 104);
          play(3, 1, root, 80);
          play(4, 2, fifth, 96);
          play(6, 1, fifth, 78);
          play(7, 1, approach, 84);
          break;
        case 2:
          play(0, 2, root, 104);
          play(2, 2, third, 88);
          play(4, 2, fifth, 94);
          play(6, 1, root + 12, 82);
          play(7, 1, approach, 84);
          break;
        default:
          for (int e = 0; e < 8; ++e) play(e, 1, (e % 2) ? root + 12 : root, e % 2 ? 78 : (e == 0 ? 106 : 92));
          break;
      }
    }
  }

  void Drum(int bar, int e16, int key, int vel) {  // position in sixteenths
    drums.Note(uint32_t(bar * kBar + e16 * kEighth / 2), 60, kDrums, key, vel + jit(4));
  }

  // Drums. Style 0: hi-hat only; 1: reel groove on hi-hat; 2: reel groove on ride with
  // tambourine; 3: frame-drum feel on toms (bridge); 4: full groove with tambourine and open hats.
  // A fill closes every eighth bar (and the last bar); a crash opens the section.
  void Drums(int bar, int bars, int style, double dyn, bool crash = true, bool fills = true) {
    for (int b = 0; b < bars; ++b) {
      const int n = bar + b;
      const bool fill = fills && (b % 8 == 7 || b == bars - 1);
      const int end = fill ? 8 : 16;  // sixteenth where the fill takes over
      auto v = [&](int x) { return int(x * dyn); };
      if (crash && b == 0 && style != 0) Drum(n, 0, kCrash, v(104));
      if (style == 3) {
        for (int s = 0; s < end; s += 4) Drum(n, s, kFloorTom, v(s % 8 == 0 ? 96 : 74));
        for (int s = 2; s < end; s += 4) Drum(n, s, kLowTom, v(56));
        Drum(n, 4, kSideStick, v(70));
        if (end > 12) Drum(n, 12, kSideStick, v(74));
        for (int s = 0; s < end; s += 4) Drum(n, s + 2, kPedalHat, v(50));
      } else {
        for (int s = 0; s < end; s += 2) {
          const int hatKey = style == 2 ? kRide : kClosedHat;
          const bool open = style >= 1 && s == 14 && b % 4 == 3;
          Drum(n, s, open ? kOpenHat : hatKey, v(s % 4 == 0 ? 82 : 60));
        }
        if (style == 0) {
          Drum(n, 0, kKick, v(90));
        } else {
          Drum(n, 0, kKick, v(110));
          if (end > 8) Drum(n, 8, kKick, v(100));
          if (style == 4 && b % 2 == 1) Drum(n, 6, kKick, v(84));
          if (end > 10 && b % 2 == 0) Drum(n, 10, kKick, v(80));
          Drum(n, 4, kSnare, v(96));
          if (end > 12) Drum(n, 12, kSnare, v(100));
          if (style == 2 || style == 4)
            for (int s = 4; s < end; s += 8) Drum(n, s, kTambourine, v(72));
          if (style == 4)
            for (int s = 2; s < end; s += 4) Drum(n, s, kTambourine, v(54));
        }
      }
      if (fill) {
        if (b == bars - 1 && b % 8 != 7) {
          // end of a section: a tom run down the kit
          static const int toms[8] = {kHighTom, kHighTom, kMidTom, kMidTom, kLowTom, kLowTom, kFloorTom, kFloorTom};
          for (int s = 0; s < 8; ++s) Drum(n, 8 + s, toms[s], v(78 + 4 * s));
        } else {
          // within a section: a snare run that grows louder
          for (int s = 0; s < 8; ++s) Drum(n, 8 + s, kSnare, v(62 + 6 * s));
        }
        Drum(n, 8, kKick, v(96));
      }
    }
  }
};

// ---------------------------------------------------------------- the tune

// A theme, first half (ends open, leading back) and second half (closes on the tonic).
const char* kA1 =
    "D5 F#5 A5 F#5 D6:2 A5 F#5 | G5 B5 D6 B5 G5:2 B5 A5 | F#5 A5 D6 E6 F#6:2 E6 D6 | C#6 A5 E5 A5 C#6:3 r |"
    "D6 F#6 E6 D6 A5 F#5 A5 D6 | B5 G5 E5 G5 B5 D6 C#6 B5 | A5 F#5 E5 F#5 G5 E5 C#5 E5 | D5:3 r A4 B4 C#5 E5";
// the same first half with a higher climb in bars five and six, for the returns
const char* kA1v =
    "D5 F#5 A5 F#5 D6:2 A5 F#5 | G5 B5 D6 B5 G5:2 B5 A5 | F#5 A5 D6 E6 F#6:2 E6 D6 | C#6 A5 E5 A5 C#6:3 r |"
    "D6 F#6 A6 F#6 E6 D6 C#6 D6 | B5 D6 G6 D6 B5 G5 A5 B5 | A5 F#5 E5 F#5 G5 E5 C#5 E5 | D5:3 r A4 B4 C#5 E5";
const char* kA2 =
    "D5 F#5 A5 F#5 D6:2 A5 F#5 | G5 B5 D6 B5 G5:2 B5 A5 | F#5 A5 D6 E6 F#6:2 E6 D6 | C#6 A5 E5 A5 C#6:3 r |"
    "B5 D6 F#6 D6 B5 A5 F#5 A5 | G5 A5 B5 D6 E6 D6 B5 G5 | A5:2 C#6 E6 A6:2 G6 E6 | F#6 E6 D6 C#6 D6:4";
const char* kAChords = "D G D A D G A D D G D A Bm G A D";

// B: a singing fiddle tune, starting on the relative minor.
const char* kB =
    "B5:3 A5 F#5:2 D5:2 | G5:3 F#5 G5 A5 B5:2 | A5:3 F#5 D5:2 F#5 A5 | E5:4 C#5:2 E5:2 |"
    "B5:3 C#6 D6:2 B5:2 | G6:3 F#6 E6:2 D6:2 | E6 D6 B5 G5 E5:2 G5 B5 | A5:4 C#6:2 E6:2 |"
    "F#6:3 E6 D6:2 B5:2 | D6:3 B5 G5:2 B5:2 | A5:2 F#5 A5 D6:2 F#6:2 | E6:3 C#6 A5:4 |"
    "B5 C#6 D6 B5 G5:2 B5 D6 | C#6 D6 E6 C#6 A5:2 C#6 E6 | F#6 E6 D6 A5 F#5 A5 D6 F#6 | D6:4 r A4 B4 C#5";
const char* kBChords = "Bm G D A Bm G Em A Bm G D A G A D D";

// Bridge: long notes over a drum-led groove, turning towards E major.
const char* kBridge =
    "D6:6 B5 D6 | E6:6 C#6 E6 | F#6:4 E6:2 C#6:2 | D6:8 |"
    "B5:4 D6:2 G6:2 | A6:4 G6:2 E6:2 | F#6:4 D#6:2 B5:2 | F#6:3 r:2 B4 C#5 D#5";
const char* kBridgeFlute = "r:8 | r:8 | r:8 | r:8 | G5:4 B5:4 | C#6:4 A5:4 | B5:4 F#5:4 | D#5:3 r:5";
const char* kBridgeChords = "G A F#m Bm G A B B";

// C: a new tune in E major, dotted and bouncing, then running; its last bar turns back to D.
const char* kC =
    "E6:3 B5 G#5 B5 E6 F#6 | C#6:3 A5 E5 A5 C#6 E6 | B5:3 G#5 E5 G#5 B5 E6 | D#6 E6 F#6:2 D#6:2 B5:2 |"
    "G#5 C#6 E6 C#6 G#5 E5 G#5 C#6 | A5 C#6 E6 F#6 E6 C#6 A5 C#6 | B5 D#6 F#6 D#6 B5 A5 G#5 F#5 | E5:2 B5:2 E6:3 r |"
    "E6:3 D#6 C#6:2 G#5:2 | A5:3 B5 C#6:2 E6:2 | G#6:3 F#6 E6:2 B5:2 | D#6:3 E6 F#6:4 |"
    "E6 F#6 G#6 F#6 E6 C#6 A5 C#6 | D#6 E6 F#6 E6 D#6 B5 F#5 B5 | G#5 B5 E6 B5 G#5 B5 E6 G#6 | E6:4 C#6 E6 G6 E6";
const char* kCChords = "E A E B C#m A B E C#m A E B A B E A7";

// Outro: the opening again, then a closing run onto a long tonic.
const char* kOutroFlute =
    "D5 F#5 A5 F#5 D6:2 A5 F#5 | G5 B5 D6 B5 G5:2 B5 A5 | F#5 A5 D6 E6 F#6:2 E6 D6 | C#6 A5 E5 A5 C#6:3 r |"
    "B5 D6 G6 D6 B5 G5 B5 D6 | C#6 E6 A6 E6 C#6 A5 C#6 E6 | F#6 E6 D6 A5 F#5 A5 D6 E6 | D6:8";
const char* kOutroFiddle =
    "D5 F#5 A5 F#5 D6:2 A5 F#5 | G5 B5 D6 B5 G5:2 B5 A5 | F#5 A5 D6 E6 F#6:2 E6 D6 | C#6 A5 E5 A5 C#6:3 r |"
    "G5 B5 D6 B5 G5 D5 G5 B5 | A5 C#6 E6 C#6 A5 E5 A5 C#6 | D6 C#6 A5 F#5 D5 F#5 A5 C#6 | A5:8";
const char* kOutroChords = "D G D A G A D D";

const char* kIntroFlute = "r:8 | r:8 | r:8 | r:5 A4 B4 C#5";
const char* kIntroChords = "D D G A";

std::vector<Note> Join(const std::vector<Note>& a, const std::vector<Note>& b, int barsOfA) {
  std::vector<Note> out = a;
  for (Note n : b) {
    n.start += barsOfA * 8;
    out.push_back(n);
  }
  return out;
}

std::vector<uint8_t> Compose() {
  Band band;
  // sections: start bars
  const int intro = 0, a1 = 4, b1 = 20, a2 = 36, bridge = 52, c1 = 60, a3 = 76, outro = 92, total = 100;

  // --- tempo track: metre, key, tempo, section markers, a slowing into the final chord
  Track& t = band.tempo;
  t.Meta(0, 0x58, {4, 2, 24, 8});
  t.Meta(0, 0x59, {2, 0});  // D major
  t.Tempo(0, kBpm);
  const struct { int bar; const char* name; } marks[] = {{intro, "Intro"}, {a1, "A"}, {b1, "B"}, {a2, "A2"},
      {bridge, "Bridge"}, {c1, "C"}, {a3, "A3"}, {outro, "Outro"}};
  for (const auto& m : marks) t.Text(Band::At(m.bar), 0x06, m.name);
  t.Meta(Band::At(c1), 0x59, {4, 0});  // E major
  t.Meta(Band::At(a3), 0x59, {2, 0});  // back to D major
  t.Tempo(Band::At(total - 2), 134.0);
  t.Tempo(Band::At(total - 2, 4), 124.0);
  t.Tempo(Band::At(total - 1), 108.0);

  // --- channel set-up: instrument, level, placement, a little room
  struct Setup { Track* track; int ch, program, volume, pan, reverb, chorus; };
  const Setup setups[] = {
      {&band.flute, kFlute, 73, 100, 44, 48, 12},        // flute, a little left
      {&band.fiddle, kFiddle, 110, 96, 86, 44, 16},      // fiddle, a little right
      {&band.accordion, kAccordion, 21, 82, 30, 40, 20}, // accordion, left
      {&band.guitar, kGuitar, 25, 84, 98, 32, 10},       // steel-string guitar, right
      {&band.bass, kBass, 33, 94, 64, 18, 0},           // finger bass, centre
      {&band.drums, kDrums, 0, 100, 64, 30, 0},          // standard kit
  };
  for (const Setup& s : setups) {
    s.track->Control(0, s.ch, 121, 0);  // reset controllers
    s.track->Control(0, s.ch, 0, 0);    // bank 0
    s.track->Program(0, s.ch, s.program);
    s.track->Control(0, s.ch, 7, s.volume);
    s.track->Control(0, s.ch, 10, s.pan);
    s.track->Control(0, s.ch, 11, 127);
    s.track->Control(0, s.ch, 91, s.reverb);
    s.track->Control(0, s.ch, 93, s.chorus);
  }

  const auto A1 = Phrase(kA1, 8), A1v = Phrase(kA1v, 8), A2 = Phrase(kA2, 8);
  const auto Afull = Join(A1, A2, 8), AfullV = Join(A1v, A2, 8);
  const auto aCh = Chords(kAChords, 16);
  const int D = 2, E = 4;  // tonics

  // Intro: guitar and bass set the pulse, drums come in, the flute picks up into the tune.
  {
    const auto ch = Chords(kIntroChords, 4);
    band.Guitar(intro, {ch[0]}, 0, 0.85);
    band.Guitar(intro + 1, {ch[1], ch[2], ch[3]}, 1, 0.9);
    band.Bass(intro, {ch[0], ch[1]}, 0, 0.9);
    band.Bass(intro + 2, {ch[2], ch[3]}, 1, 0.95, D);
    band.Drums(intro, 2, 0, 0.8, false, false);
    band.Drums(intro + 2, 2, 1, 0.9, false, true);
    band.Melody(band.flute, kFlute, intro, Phrase(kIntroFlute, 4), 0.9, 0.85);
  }
  // A: the flute states the theme over the reel groove.
  band.Melody(band.flute, kFlute, a1, Afull, 0.95, 0.82);
  band.Guitar(a1, aCh, 1, 0.95);
  band.Bass(a1, aCh, 1, 1.0, 11);
  band.Drums(a1, 16, 1, 0.95);
  // B: the fiddle sings, the accordion holds chords, ride cymbal and tambourine; the flute joins
  // a third below in the second half.
  {
    const auto bNotes = Phrase(kB, 16);
    const auto ch = Chords(kBChords, 16);
    band.Melody(band.fiddle, kFiddle, b1, bNotes, 0.95, 0.95);
    std::vector<Note> second;
    for (const Note& n : bNotes)
      if (n.start >= 64 && n.start < 120) second.push_back(n);
    band.Melody(band.flute, kFlute, b1, second, 0.78, 0.9, false, D, -2);
    band.Accordion(b1, ch, 0, 0.9);
    band.Guitar(b1, ch, 0, 0.85);
    band.Bass(b1, ch, 1, 0.95, D);
    band.Drums(b1, 16, 2, 0.9);
  }
  // A': the flute with grace notes and the higher climb, the fiddle in thirds below, off-beat
  // accordion, walking bass, full groove.
  band.Melody(band.flute, kFlute, a2, AfullV, 1.0, 0.82, true, D);
  band.Melody(band.fiddle, kFiddle, a2, AfullV, 0.82, 0.9, false, D, -2);
  band.Accordion(a2, aCh, 1, 0.9);
  band.Guitar(a2, aCh, 1, 1.0);
  band.Bass(a2, aCh, 2, 1.0, 7);
  band.Drums(a2, 16, 4, 1.0);
  // Bridge: drums on toms, held accordion, picked guitar, long fiddle notes, the flute answers.
  {
    const auto ch = Chords(kBridgeChords, 8);
    band.Melody(band.fiddle, kFiddle, bridge, Phrase(kBridge, 8), 0.9, 0.97);
    band.Melody(band.flute, kFlute, bridge, Phrase(kBridgeFlute, 8), 0.8, 0.97);
    band.Accordion(bridge, ch, 0, 0.85);
    band.Guitar(bridge, ch, 2, 0.9);
    band.Bass(bridge, {ch[0], ch[1], ch[2], ch[3]}, 0, 0.95);
    band.Bass(bridge + 4, {ch[4], ch[5], ch[6], ch[7]}, 1, 0.95, E);
    band.Drums(bridge, 8, 3, 0.9);
    // a swell on the accordion through the last four bars
    for (int s = 0; s <= 32; ++s)
      band.accordion.Control(Band::At(bridge + 4) + uint32_t(s * kBar / 8), kAccordion, 11, 80 + (47 * s) / 32);
    band.accordion.Control(Band::At(bridge) , kAccordion, 11, 80);
  }
  // C, in E major: the fiddle leads, driving octave bass, off-beat accordion, full groove; the
  // flute adds thirds below in the second half.
  {
    const auto cNotes = Phrase(kC, 16);
    const auto ch = Chords(kCChords, 16);
    band.Melody(band.fiddle, kFiddle, c1, cNotes, 1.0, 0.9, true, E);
    std::vector<Note> second;
    for (const Note& n : cNotes)
      if (n.start >= 64) second.push_back(n);
    band.Melody(band.flute, kFlute, c1, second, 0.8, 0.85, false, E, -2);
    band.Accordion(c1, ch, 1, 0.95);
    band.Guitar(c1, ch, 1, 1.0);
    band.Bass(c1, ch, 3, 1.0, D);
    band.Drums(c1, 16, 4, 1.0);
  }
  // A'': everyone: flute and fiddle in unison, then the fiddle in thirds for the second half.
  {
    std::vector<Note> first, second;
    for (const Note& n : Afull) (n.start < 64 ? first : second).push_back(n);
    band.Melody(band.flute, kFlute, a3, Afull, 1.05, 0.82, true, D);
    band.Melody(band.fiddle, kFiddle, a3, first, 0.9, 0.85);
    band.Melody(band.fiddle, kFiddle, a3, second, 0.85, 0.9, false, D, -2);
    band.Accordion(a3, aCh, 1, 0.95);
    band.Guitar(a3, aCh, 1, 1.0);
    band.Bass(a3, aCh, 2, 1.05, D);
    band.Drums(a3, 16, 4, 1.05);
  }
  // Outro: the opening bars once more, a closing run and a long final chord.
  {
    const auto ch = Chords(kOutroChords, 8);
    band.Melody(band.flute, kFlute, outro, Phrase(kOutroFlute, 8), 1.0, 0.82, true, D);
    band.Melody(band.fiddle, kFiddle, outro, Phrase(kOutroFiddle, 8), 0.92, 0.85);
    band.Accordion(outro, {ch.begin(), ch.end() - 1}, 1, 0.9);
    band.Accordion(outro + 7, {ch.back()}, 0, 1.0);
    band.Guitar(outro, {ch.begin(), ch.end() - 1}, 1, 1.0);
    band.Guitar(outro + 7, {ch.back()}, 0, 1.0);
    band.Bass(outro, {ch.begin(), ch.end() - 1}, 2, 1.0, D);
    band.Bass(outro + 7, {ch.back()}, 0, 1.05);
    band.Drums(outro, 7, 1, 1.0, true, true);
    band.Drum(outro + 7, 0, kCrash, 112);
    band.Drum(outro + 7, 0, kKick, 112);
  }

  // one beat of room after the last chord for the reverb to die away
  const uint32_t end = Band::At(total) + kPpq;
  return mus::WriteFile(kPpq, {band.tempo, band.flute, band.fiddle, band.accordion, band.guitar, band.bass, band.drums},
                        end);
}

}  // namespace

std::vector<uint8_t> MakeMusic() {
  std::vector<uint8_t> file = Compose();
  // read the file back: it must be well formed and long enough to carry a whole round
  const mus::FileSummary s = mus::ReadFile(file);
  if (!s.error.empty()) Fail("written file is malformed: " + s.error);
  if (s.format != 1 || s.tracks != 7 || s.ppq != kPpq) Fail("unexpected header");
  if (s.seconds < 150.0 || s.seconds > 240.0) Fail("plays " + std::to_string(s.seconds) + " s, expected 150 to 240 s");
  if (s.notes < 2000) Fail("only " + std::to_string(s.notes) + " notes");
  const int programs[][2] = {{kFlute, 73}, {kFiddle, 110}, {kAccordion, 21}, {kGuitar, 25}, {kBass, 33}};
  for (const auto& p : programs)
    if (s.programs[size_t(p[0])] != p[1]) Fail("missing program change");
  return file;
}

}  // namespace gen
