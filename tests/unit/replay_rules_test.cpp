// What a replay proves: that its round was played under the rules, in real time. Real rounds
// recorded through the game's own frame loop, game clock and key handler (with stalls, refresh
// changes, pause, focus loss and a window-mode switch) verify; for every rule the verifier checks,
// a copy of the recorded round kept with the tests that breaks only that rule does not, and its
// reason names the rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "common/random.h"
#include "common/sha256.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "scorecode/scorecode.h"
#include "scripted_player.h"
#include "shell/form.h"
#include "scratch.h"

#ifndef WYNBALL_TEST_DATA
#define WYNBALL_TEST_DATA "tests/unit/data"
#endif

namespace wv {
namespace {

namespace fs = std::filesystem;

TReplay KeptRound() {
  const TReplayReadResult read = ReadReplayFile(std::string(WYNBALL_TEST_DATA) + "/round.wvr");
  EXPECT_EQ(read.Error, TReplayError::None) << read.Message;
  return read.Replay;
}

// The round a recording's frames and events play to, by the rules alone and without any check of
// its times: the frames it runs (up to the one that ends it) and the score.
struct TPlayed {
  uint32_t Frames = 0;
  int32_t Score = 0;
};
TPlayed PlayWithoutChecks(const TReplay& r) {
  const uint32_t saved = Rng().State();
  TReplayWorld w;
  const TRoundRefs refs = w.Refs();
  TReplayCursor cursor(r);
  cursor.Restore(refs);
  TPlayed out;
  for (;;) {
    const TReplayCursor::TItem item = cursor.Next();
    if (item.Kind == TReplayCursor::TKind::End) break;
    if (item.Kind == TReplayCursor::TKind::Tick) SimulateClockTick(refs);
    if (item.Kind == TReplayCursor::TKind::Key) SimulateRoundKey(refs, item.Key);
    if (item.Kind != TReplayCursor::TKind::Frame) continue;
    ++out.Frames;
    if (SimulateRoundFrame(refs, item.Rate, item.States).RoundOver) break;
  }
  out.Score = w.Score;
  Rng().Seed(saved);
  return out;
}

// The forged copy ends where its round ends (Esc in its last frame if the round would go on) and
// claims the score its frames play to (and a row with that score's code), so that only the rule
// it breaks can tell it apart.
TVerifyResult VerifyClaimingReplayedScore(TReplay& r) {
  const TPlayed first = PlayWithoutChecks(r);
  r.States.resize(first.Frames);
  r.Millis.resize(first.Frames);
  std::erase_if(r.Events, [&](const TReplayEvent& e) { return e.Frame >= first.Frames; });
  if (!r.States.empty()) r.States.back() |= uint64_t(1) << isButton32;
  const TPlayed ended = PlayWithoutChecks(r);
  r.FinalScore = ended.Score;
  if (r.Row) {
    r.Row->Score = ended.Score;
    r.Row->Code.clear();
    MakeScoreCode(r.Row->Name, ended.Score, r.Row->Code);
  }
  return VerifyReplay(r);
}

// The frame rates recorded anew as the frame timer measures them from the recorded frame times.
void WithMeasuredRates(TReplay& r) {
  std::vector<TReplayEvent> events;
  TFrameRateMeter meter;
  const uint32_t base = 0x80000000u;
  meter.FrameRate = r.Start.Time.FrameRate;
  meter.Ticks = r.Start.Time.Ticks;
  meter.MeasureStart = base + uint32_t(r.Start.Time.MeasureStart);
  uint32_t now = base;
  size_t next = 0;
  int32_t rate = -1;
  for (uint32_t f = 0; f < r.States.size(); ++f) {
    for (; next < r.Events.size() && r.Events[next].Frame <= f; ++next) {
      const TReplayEvent& e = r.Events[next];
      if (e.Kind == TReplayEventKind::Rate) continue;
      if (e.Kind == TReplayEventKind::Restart) meter.Restart(now + e.At);
      events.push_back(e);
    }
    now += r.Millis[f];
    meter.Tick(now);
    if (meter.FrameRate != rate) events.push_back({f, TReplayEventKind::Rate, rate = meter.FrameRate, 0});
  }
  r.Events = std::move(events);
}

// Every frame played k times between the same ticks, each copy as long as the frame was; the
// copy ends where its round ends.
TReplay Stretched(const TReplay& r, uint32_t k) {
  TReplay s = r;
  s.States.clear();
  s.Millis.clear();
  for (size_t i = 0; i < r.States.size(); ++i)
    for (uint32_t j = 0; j < k; ++j) s.States.push_back(r.States[i]), s.Millis.push_back(r.Millis[i]);
  for (TReplayEvent& e : s.Events) e.Frame *= k;
  return s;
}

// The kept round paused with nothing held for the given frames at hz frames a second (1000000:
// all 0 ms apart), from the moment of frame k on: the F4 that pauses it comes at the frame before's time, the paused frames
// follow, the F4 that lets it go on comes right after the last of them, and everything after is
// as recorded (the clock's timer stood still, so its ticks keep their places between frames).
TReplay PausedForHours(const TReplay& kept, uint32_t k, uint32_t frames, int hz) {
  TReplay r = kept;
  r.States.insert(r.States.begin() + k, frames, 0);
  std::vector<uint32_t> paused(frames);
  for (uint32_t i = 0; i < frames; ++i) paused[i] = hz >= 1000000 ? 0 : uint32_t(int64_t(i + 1) * 1000 / hz - int64_t(i) * 1000 / hz);
  r.Millis.insert(r.Millis.begin() + k, paused.begin(), paused.end());
  std::vector<TReplayEvent> events;
  bool inserted = false;
  for (TReplayEvent e : kept.Events) {
    if (!inserted && e.Frame >= k) {
      events.push_back({k, TReplayEventKind::Key, VK_F4, 0});
      events.push_back({k + frames, TReplayEventKind::Key, VK_F4, 0});
      inserted = true;
    }
    if (e.Frame >= k) e.Frame += frames;
    events.push_back(e);
  }
  r.Events = std::move(events);
  WithMeasuredRates(r);
  return r;
}

TEST(ReplayRulesKept, TheRecordedRoundPlaysInRealTime) {
  const TReplay r = KeptRound();
  const TVerifyResult v = VerifyReplay(r);
  ASSERT_TRUE(v.Valid) << v.Reason;
  EXPECT_TRUE(v.Reason.empty());
  // A round of 120 seconds and more, lengthened by glints: its frames took that long.
  EXPECT_GT(v.PlayedMillis, 120000u);
  // All of it but the first second (no rate measured yet) and the end shown after the clock ran
  // out moved the game.
  EXPECT_NEAR(v.GameSeconds, double(v.PlayedMillis) / 1000.0 - 3.5, 1.0);
}

TEST(ReplayRulesKept, AForgeryBreakingOneRuleIsNamedByIt) {
  struct Case {
    const char* name;
    std::function<void(TReplay&)> forge;
    const char* reason;  // how the one-line reason begins
  };
  const Case cases[] = {
      // The copies: a clock that never ticks (the round then ends by Esc), every frame
      // played two, three or ten times between the same ticks, rammers that crawl, the glint
      // placed on the rider.
      {"clock never ticks",
       [](TReplay& r) {
         std::erase_if(r.Events, [](const TReplayEvent& e) { return e.Kind == TReplayEventKind::Tick; });
         r.States.back() |= uint64_t(1) << isButton32;
       },
       "Uhr: Sekunde 1 fehlt"},
      // (with the rates the timer measures over the longer frame times: only the clock tells)
      {"stretched twice", [](TReplay& r) { r = Stretched(r, 2), WithMeasuredRates(r); }, "Uhr: Sekunde 1 fehlt"},
      {"stretched three times", [](TReplay& r) { r = Stretched(r, 3), WithMeasuredRates(r); },
       "Uhr: Sekunde 1 fehlt"},
      {"stretched ten times", [](TReplay& r) { r = Stretched(r, 10), WithMeasuredRates(r); },
       "Uhr: Sekunde 1 fehlt"},
      {"rammers at top speed 0.0001",
       [](TReplay& r) { r.Start.Balls.Balls[0].MaxSpeed = r.Start.Balls.Balls[1].MaxSpeed = 0.0001; },
       "Startzustand: Rammer 1 hat Höchstgeschwindigkeit 0.0001 statt 30"},
      {"glint on the rider",
       [](TReplay& r) {
         r.Start.Balls.Balls[2].X = r.Start.Flyer.X;
         r.Start.Balls.Balls[2].Y = r.Start.Flyer.Y;
       },
       "Startzustand: nicht wie der Rundenstart es ergibt (Bälle)"},
      // The start: the new-round steps, then what is carried over from the round before.
      {"more points at the start", [](TReplay& r) { r.Start.Score = 30; },
       "Startzustand: nicht wie der Rundenstart es ergibt (Uhr/Punkte)"},
      {"more time at the start", [](TReplay& r) { r.Start.Clock = 150; },
       "Startzustand: nicht wie der Rundenstart es ergibt (Uhr/Punkte)"},
      {"flyer placed elsewhere", [](TReplay& r) { r.Start.Flyer.X = 1900; },
       "Startzustand: nicht wie der Rundenstart es ergibt (Flieger)"},
      {"another random state", [](TReplay& r) { r.Start.RandomBeforeReset ^= 1; },
       "Startzustand: nicht wie der Rundenstart es ergibt (Bälle, Zufallszustand)"},
      {"rammer faster than its top speed", [](TReplay& r) { r.Start.Balls.Balls[1].SpeedX = 25.5; },
       "Startzustand: Rammer 2 ist schneller"},
      {"glint at another speed", [](TReplay& r) { r.Start.Balls.Balls[2].SpeedX = 11; },
       "Startzustand: Glint fliegt mit 11"},
      {"orb faster than a throw", [](TReplay& r) { r.Start.Balls.Balls[3].SpeedY = 40; },
       "Startzustand: Orb fliegt schneller"},
      {"flyer's top speed of no broom", [](TReplay& r) { r.Start.Flyer.MaxSpeed = 12.5; },
       "Startzustand: Flugwerte des Fliegers"},
      {"splash of particles of different ages",
       [](TReplay& r) {
         r.Start.Flyer.Blood.Particles[0] = TParticle{3, 1, 1, 1.0, 1.0, 0, 0};
         r.Start.Flyer.Blood.Particles[1] = TParticle{4, 1, 1, 1.0, 1.0, 0, 0};
       },
       "Startzustand: Blutspritzer"},
      {"burst spark faster than a burst", [](TReplay& r) {
         for (TParticle& p : r.Start.Balls.Burst.Particles) p = TParticle{9, 0, 0, 0, 0, 0, 0};
         r.Start.Balls.Burst.Particles[5].SpeedX = 9;
       },
       "Startzustand: Glint-Funken"},
      {"spark with a drift the trail never draws",
       [](TReplay& r) { r.Start.Sparks.Sparks[0] = TSparkRecord{2000, 10, 0.505, 0, 1, 85, 0, 0, true}; },
       "Startzustand: Funkenspur"},
      {"broom board without its cooldown", [](TReplay& r) { r.Start.Broomchange.Cooldown = 5; },
       "Startzustand: Besenwahl"},
      // (the frame rates as the timer then measures them)
      {"frame timer measuring after the start",
       [](TReplay& r) { r.Start.Time.MeasureStart = 5, WithMeasuredRates(r); }, "Startzustand: Bildzeitgeber am Start"},
      {"unranked start named a ranked session",
       [](TReplay& r) {
         r.Session = "s-1";
         r.SessionSeed = 4711;
       },
       "Startzustand: keine frisch gestartete Partie mit dem Startwert der Sitzung"},
      // The time base: each frame's rate, the clock's ticks, the game's pace, the events' times.
      {"one frame at a rate the timer did not measure",
       [](TReplay& r) {
         const auto at = std::find_if(r.Events.begin(), r.Events.end(), [](const TReplayEvent& e) { return e.Frame > 900; });
         r.Events.insert(r.Events.insert(at, {901, TReplayEventKind::Rate, 60, 0}), {900, TReplayEventKind::Rate, 61, 0});
       },
       "Bildrate: Bild 901 nutzt 61 Bilder/s, der Bildzeitgeber misst 60"},
      {"a tick a frame too early",
       [](TReplay& r) {
         for (TReplayEvent& e : r.Events)
           if (e.Kind == TReplayEventKind::Tick && e.Frame > 600) {
             e.Frame -= 1;
             e.At = 0;
             break;
           }
       },
       "Uhr: Sekunde "},
      {"a first second at two frames per second",
       [](TReplay& r) {
         // The rate carried over from before the round, and so every frame until the timer's
         // first measurement in the round, is 2 instead of none: the first second plays 30 times
         // as fast.
         r.Start.Time.FrameRate = 2;
         for (TReplayEvent& e : r.Events)
           if (e.Kind == TReplayEventKind::Rate && e.Frame == 0) e.Value = 2;
       },
       "Spieltempo: "},
      // Frames denser than a frame timer gives them: a hundred thousand in no time while paused,
      // fifty seconds into the round. The verifier stops at the first frame beyond the density.
      {"a hundred thousand frames in no time", [](TReplay& r) { r = PausedForHours(r, 3000, 100000, 1000000); },
       "Bildfolge: "},
      {"a name the game cannot type", [](TReplay& r) { r.Row->Name = "AB<b>"; }, "Name: \"AB<b>\" kann das Spiel nicht"},
      {"a key command after the frame it came before",
       [](TReplay& r) {
         for (TReplayEvent& e : r.Events)
           if (e.Kind == TReplayEventKind::Key) {
             e.At = r.Millis[e.Frame] + 5;
             break;
           }
       },
       "Zeitangaben: ein Ereignis vor Bild "},
  };
  const TReplay kept = KeptRound();
  for (const Case& c : cases) {
    TReplay r = kept;
    c.forge(r);
    const TVerifyResult v = VerifyClaimingReplayedScore(r);
    EXPECT_FALSE(v.Valid) << c.name;
    EXPECT_EQ(v.Reason.rfind(c.reason, 0), 0u) << c.name << ": " << v.Reason;
    // Only this rule is broken, and the reason is one line.
    EXPECT_EQ(v.Differences, v.Reason.substr(0, v.Reason.find(" (und "))) << c.name;
    EXPECT_EQ(v.Reason.find('\n'), std::string::npos) << c.name;
  }
}

// A stretched copy with its recorded rates, and one that shortens its frames to keep the clock's
// ticks in place: the timer would have measured other rates than its frames use, or the clock
// would have ticked elsewhere.
TEST(ReplayRulesKept, AStretchedCopyUsesRatesTheTimerDidNotMeasure) {
  for (uint32_t k : {2u, 3u, 10u}) {
    TReplay r = Stretched(KeptRound(), k);
    TVerifyResult v = VerifyClaimingReplayedScore(r);
    EXPECT_FALSE(v.Valid) << k;
    EXPECT_EQ(v.Reason.rfind("Bildrate: ", 0), 0u) << k << ": " << v.Reason;

    r = Stretched(KeptRound(), k);
    for (uint32_t& m : r.Millis) m /= k;
    for (TReplayEvent& e : r.Events) e.At /= k;
    v = VerifyClaimingReplayedScore(r);
    EXPECT_FALSE(v.Valid) << k;
    EXPECT_TRUE(v.Reason.rfind("Bildrate: ", 0) == 0 || v.Reason.rfind("Uhr: ", 0) == 0) << k << ": " << v.Reason;
  }
}

// --- real rounds through the game's own recording path

uint32_t Steady(int i, int hz);

class LiveRound : public testing::Test {
 public:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = test::MakeScratchDir("wynball-live");
    fs::current_path(dir_);
  }
  void TearDown() override {
    form_.reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  struct Timeline {
    const char* name;
    uint32_t seed;
    std::function<uint32_t(int frame)> millis;               // the time a frame takes
    std::function<void(LiveRound& round, int frame)> before;  // what happens before a frame
    bool afterCredits = false;  // the round is started from the menu after a while in the credits
    std::function<void(LiveRound& round)> beforeStart = {};  // what happens in the menu before Enter
  };

  // Frames of the loop in the menu or a view, at a steady rate, with the clock's timer polled.
  void MenuFrames(uint32_t ms, int hz) {
    for (int i = 0; ms > 0; ++i) {
      const uint32_t step = std::min(ms, Steady(i, hz));
      now_ += step;
      ms -= step;
      form_->Timer.Poll();
      form_->DXTimer.Idle();
    }
  }

  // The loop without frames (the window in the background): the clock's timer is polled.
  void Wait(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      now_ += 10;
      form_->Timer.Poll();
    }
  }
  void Focus(bool active) { form_->DXTimer.SetActive(active); }

  void Play(const Timeline& t) {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    o.clock = [this] { return now_; };
    o.seeded = true;
    o.seed = t.seed;
    form_ = std::make_unique<TForm1>(o);
    form_->DXInput.KeyboardSource = [this](TKeyFlags& k) {
      for (int vk : held_) k[size_t(vk)] = true;
    };
    form_->Load();
    form_->DXTimer.Idle();  // the start-up frame
    if (t.afterCredits) {
      form_->FormKeyDown(VK_DOWN);
      form_->FormKeyDown(VK_DOWN);
      form_->FormKeyDown(VK_RETURN);
      for (int i = 0; i < 100; ++i) {
        now_ += 40;
        form_->Timer.Poll();
        form_->DXTimer.Idle();
      }
      form_->FormKeyDown(VK_ESCAPE);
      form_->FormKeyDown(VK_UP);
      form_->FormKeyDown(VK_UP);
      now_ += 7;
    }
    if (t.beforeStart) t.beforeStart(*this);
    form_->FormKeyDown(VK_RETURN);
    for (int i = 0; i < 40000 && form_->GameState == gsPlaying; ++i) {
      if (t.before) t.before(*this, i);
      now_ += t.millis(i);
      held_ = GlintThenOrbKeys(*form_, i, 30);
      form_->Timer.Poll();
      form_->DXTimer.Idle();
    }
    ASSERT_NE(form_->GameState, gsPlaying) << "the round did not end";
    ASSERT_NE(form_->LastReplay(), nullptr);
  }

  fs::path old_, dir_;
  std::unique_ptr<TForm1> form_;
  uint32_t now_ = 50000;
  std::vector<int> held_;
  int paused_ = 0;  // the frame at which a timeline paused during Game Over
};

// The milliseconds of frame i at a steady rate.
uint32_t Steady(int i, int hz) { return uint32_t(int64_t(i + 1) * 1000 / hz - int64_t(i) * 1000 / hz); }

TEST_F(LiveRound, RealRoundsWithStallsPausesAndFocusLossVerify) {
  const Timeline timelines[] = {
      {"stalls of a quarter, a half and one and a half seconds", 21,
       [](int i) -> uint32_t {
         if (i == 900) return 250;
         if (i == 2000) return 600;
         if (i == 3001) return 1500;  // right after the timer measured: the next second runs fast
         if (i == 5000) return 2600;
         return Steady(i, 60);
       },
       nullptr},
      {"refresh rate changes 60, 144, 30, 75", 22,
       [](int i) -> uint32_t {
         if (i < 1800) return Steady(i, 60);
         if (i < 6000) return Steady(i, 144);
         if (i < 6900) return Steady(i, 30);
         return Steady(i, 75);
       },
       nullptr},
      {"paused twice, once during Game Over", 23, [](int i) { return Steady(i, 60); },
       [](LiveRound& r, int i) {
         if (i == 600 || i == 1500) r.form_->FormKeyDown(VK_F4);
         if (r.form_->Clock == -1 && !r.form_->Paused && r.paused_ == 0) {
           r.form_->FormKeyDown(VK_F4);
           r.paused_ = i;
         }
         if (r.paused_ > 0 && i == r.paused_ + 300) r.form_->FormKeyDown(VK_F4);
       }},
      {"focus lost for three seconds and for half a second", 24, [](int i) { return Steady(i, 60); },
       [](LiveRound& r, int i) {
         if (i == 1000 || i == 4000) {
           r.Focus(false);
           r.Wait(i == 1000 ? 3000 : 500);
           r.Focus(true);
         }
       }},
      {"window mode switched twice", 25, [](int i) { return Steady(i, 60); },
       [](LiveRound& r, int i) {
         if (i == 1200 || i == 2400) {
           // Alt+Enter: the Enter is no flight key, the window loses and regains the front while
           // the display changes mode, which takes a moment.
           r.form_->DXInput.IgnoreUntilReleased(VK_RETURN);
           r.Focus(false);
           r.Wait(400);
           r.Focus(true);
           r.now_ += 120;
         }
       }},
      {"started after the credits on a 144 Hz screen", 26, [](int i) { return Steady(i, 144); }, nullptr, true},
  };
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    paused_ = 0;
    Play(t);
    if (HasFatalFailure()) return;
    const TReplay& recorded = *form_->LastReplay();
    const TVerifyResult v = VerifyReplay(recorded);
    EXPECT_TRUE(v.Valid) << v.Differences;
    EXPECT_EQ(v.ReplayedScore, form_->Score);
    // Through the file too.
    const TReplayReadResult read = DecodeReplay(EncodeReplay(recorded).data(), EncodeReplay(recorded).size());
    ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
    EXPECT_TRUE(VerifyReplay(read.Replay).Valid);
  }
}

TEST_F(LiveRound, TheRecordingKeepsTheTimersAsTheGameRanThem) {
  Play({"focus lost", 27, [](int i) { return Steady(i, 60); },
        [](LiveRound& r, int i) {
          if (i == 300) {
            r.Focus(false);
            r.Wait(2500);
            r.Focus(true);
          }
        }});
  if (HasFatalFailure()) return;
  const TReplay& r = *form_->LastReplay();
  // The first round after start-up: no rate measured yet; the timer started with the round and
  // kept the tick of the start-up frame.
  EXPECT_EQ(r.Start.Time.FrameRate, 0);
  EXPECT_EQ(r.Start.Time.Ticks, 1u);
  EXPECT_LE(r.Start.Time.MeasureStart, 0);
  EXPECT_LE(r.Start.Time.ClockPeriodStart, 0);
  // The focus came back once: the measurement restarted there, and the clock ticked in the
  // background, so several ticks come before the frame after the gap.
  size_t restarts = 0, ticksInGap = 0;
  for (const TReplayEvent& e : r.Events) {
    if (e.Kind == TReplayEventKind::Restart) ++restarts;
    if (e.Kind == TReplayEventKind::Tick && e.Frame == 300) ++ticksInGap;
  }
  EXPECT_EQ(restarts, 1u);
  EXPECT_GE(ticksInGap, 2u);
  EXPECT_GE(r.Millis[300], 2500u);
  EXPECT_TRUE(VerifyReplay(r).Valid);
}

// Real rounds the verifier once refused. The frame timer's rate carried into a round was measured
// over a freeze of the menu just before Enter, so the round's first second runs fast; a slow
// patch of frames (under a quarter second apart each) followed by the display's own pace, which
// runs the next second fast; a round started paused long after the round before ended paused;
// a round paused for hours. The rules make the first two run ahead, within the pace bound.
TEST_F(LiveRound, RoundsThatRunAheadAsTheRulesMakeThemOrStartPausedVerify) {
  const Timeline timelines[] = {
      {"the menu froze for a second just before Enter", 31, [](int i) { return Steady(i, 60); }, nullptr, false,
       [](LiveRound& r) {
         // Back from the highscore view the menu's frames run on at 60 a second; then the
         // machine stalls for a second and the player's Enter comes right after.
         r.form_->FormKeyDown(VK_DOWN);
         r.form_->FormKeyDown(VK_RETURN);
         r.MenuFrames(2000, 60);
         r.form_->FormKeyDown(VK_ESCAPE);
         r.form_->FormKeyDown(VK_UP);
         r.MenuFrames(1450, 60);
         r.now_ += 1000;
         r.form_->Timer.Poll();
         r.form_->DXTimer.Idle();
       }},
      {"a slow patch of frames 140 to 190 ms apart, then 60 a second", 32,
       [](int i) -> uint32_t {
         static const uint32_t kPatch[] = {140, 190, 160, 175, 150, 185, 145};
         if (i >= 2000 && i < 2007) return kPatch[i - 2000];
         return Steady(i, 60);
       },
       nullptr},
      {"started paused an hour and a half after the round before ended paused", 33,
       [](int i) { return Steady(i, 60); },
       [](LiveRound& r, int i) {
         if (i == 30) r.form_->FormKeyDown(VK_F4);
       },
       false,
       [](LiveRound& r) {
         // A round ended while paused (Esc), then the menu waits: the next round starts paused.
         r.form_->FormKeyDown(VK_RETURN);
         r.MenuFrames(1300, 60);
         r.form_->FormKeyDown(VK_F4);
         r.MenuFrames(700, 60);
         r.held_ = {VK_ESCAPE};
         r.MenuFrames(20, 60);
         r.held_.clear();
         // The window in the background for an hour and a half, then back in front.
         r.Focus(false);
         r.Wait(90 * 60 * 1000);
         r.Focus(true);
         r.MenuFrames(500, 60);
       }},
  };
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    Play(t);
    if (HasFatalFailure()) return;
    const TReplay& recorded = *form_->LastReplay();
    const TVerifyResult v = VerifyReplay(recorded);
    EXPECT_TRUE(v.Valid) << v.Reason;
    EXPECT_EQ(v.ReplayedScore, form_->Score);
    std::printf("%s: %.2f s ahead at most, %.2f s over a stretch (counted %.1f s)\n", t.name, v.MostAhead,
                v.LargestRise, v.CountedMillis / 1000.0);
  }
}

TEST(ReplayRulesKept, HoursOfPauseStaySmallAndVerify) {
  TReplay r = PausedForHours(KeptRound(), 3000, 2 * 3600 * 144, 144);
  const TVerifyResult v = VerifyClaimingReplayedScore(r);
  EXPECT_TRUE(v.Valid) << v.Reason;
  EXPECT_LT(EncodeReplay(r).size(), 64u * 1024);
  EXPECT_LT(EncodeReplayPayload(r).size(), 4u << 20);
  const std::vector<uint8_t> file = EncodeReplay(r);
  const TReplayReadResult read = DecodeReplay(file.data(), file.size());
  ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
  EXPECT_EQ(read.Replay.States.size(), r.States.size());
}

// The clock counts the time played however the round is paused: F4 tapped twice within every
// second (100 ms apart, every 900 ms) still lets it tick once a second of running time, and the
// recording verifies.
TEST_F(LiveRound, PausingNeverStopsTheClock) {
  Play({"F4 twice every 900 ms", 35, [](int i) { return Steady(i, 60); },
        [](LiveRound& r, int i) {
          // Frames 54 and 60 of every 54: 900 ms of play, then 100 ms paused.
          if (i < 2000 && (i % 60 == 54 || i % 60 == 0) && i > 0) r.form_->FormKeyDown(VK_F4);
        }});
  if (HasFatalFailure()) return;
  const TReplay& r = *form_->LastReplay();
  const auto ticksBefore = [&](uint32_t frame) {
    return std::count_if(r.Events.begin(), r.Events.end(),
                         [&](const TReplayEvent& e) { return e.Kind == TReplayEventKind::Tick && e.Frame < frame; });
  };
  // 33 s into the round (frame 1980) about 30 s of it ran: 29 or 30 ticks.
  EXPECT_GE(ticksBefore(1980), 29);
  EXPECT_LE(ticksBefore(1980), 30);
  EXPECT_TRUE(VerifyReplay(r).Valid);
}

// --- ranked rounds: started as a freshly started game seeded by the hall of fame

// A round recorded with the rules alone, at 60 frames per second, Esc after frames frames.
TReplay RecordRanked(uint32_t seed, int frames) {
  TReplayWorld w;
  const TRoundRefs refs = w.Refs();
  const uint32_t saved = Rng().State();
  const uint32_t beforeReset = StartRankedRound(refs, seed, true, false);
  uint32_t now = 70000, period = now - 400;
  TFrameRateMeter meter;
  meter.Restart(now);
  TReplay r;
  r.Begin(refs, beforeReset, now, meter, now - period);
  r.Session = "Sitzung_42-a";
  r.SessionSeed = seed;
  for (int i = 0; i <= frames; ++i) {
    now += Steady(i, 60);
    if (now - period >= 1000) {
      period += 1000;
      r.AddTick(now);
      SimulateClockTick(refs);
    }
    meter.Tick(now);
    TDXInputStates states;
    if (i % 90 < 45) states.Include(isRight);
    if (i % 200 < 70) states.Include(isUp);
    if (i == frames) states.Include(isButton32);
    r.AddFrame(states, meter.FrameRate, now);
    if (SimulateRoundFrame(refs, meter.FrameRate, states).RoundOver) break;
  }
  r.FinalScore = w.Score;
  Rng().Seed(saved);
  return r;
}

TEST(RankedRound, StartsFromAFreshGameSeededByTheSession) {
  const TReplay r = RecordRanked(123456789, 1500);
  const TVerifyResult v = VerifyReplay(r);
  EXPECT_TRUE(v.Valid) << v.Differences;
  // A fresh game: nothing carried over, no broom chosen yet.
  EXPECT_EQ(r.Start.Broomchange.Current, 2);
  EXPECT_FALSE(r.Start.Sparks.Sparks[1].Alive);
  EXPECT_TRUE(r.Start.MusicOn);

  struct Case {
    const char* name;
    std::function<void(TReplay&)> forge;
  };
  const Case cases[] = {
      {"another seed", [](TReplay& r) { r.SessionSeed += 1; }},
      {"a broom chosen before", [](TReplay& r) { r.Start.Broomchange.Current = 0; }},
      {"paused", [](TReplay& r) { r.Start.Paused = true; }},
      {"sparks of a round before", [](TReplay& r) { r.Start.Sparks.Sparks[1] = TSparkRecord{2000, 10, 0, 0, 3, 85, 0, 0, true}; }},
  };
  for (const Case& c : cases) {
    TReplay f = r;
    c.forge(f);
    const TVerifyResult bad = VerifyClaimingReplayedScore(f);
    EXPECT_FALSE(bad.Valid) << c.name;
    EXPECT_EQ(bad.Reason.rfind("Startzustand: keine frisch gestartete Partie", 0), 0u) << c.name << ": " << bad.Reason;
  }
  // Without its session the same start is an unranked round that verifies as well.
  TReplay unranked = r;
  unranked.Session.clear();
  EXPECT_TRUE(VerifyReplay(unranked).Valid);
}

// --- the file: its identity, and sessions it may carry

TEST(ReplayIdentity, TheSameRecordingHasOneDigest) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string long56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(long56.data()), long56.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  const TReplay r = KeptRound();
  const std::string digest = ReplayPayloadDigest(r);
  EXPECT_EQ(digest.size(), 64u);
  // Read back from its file, or packed otherwise, it is the same recording.
  const std::vector<uint8_t> file = EncodeReplay(r);
  EXPECT_EQ(ReplayPayloadDigest(DecodeReplay(file.data(), file.size()).Replay), digest);
  TReplay other = r;
  other.Row->Name = "BERT";
  EXPECT_NE(ReplayPayloadDigest(other), digest);
}

TEST(ReplayIdentity, SessionNamesAreShortAndPlain) {
  struct Case {
    std::string session;
    bool valid;
  };
  const Case cases[] = {
      {"", true}, {"abc-DEF_123", true}, {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
      {"a b", false}, {"a/b", false}, {"ä", false}, {std::string("a\0b", 3), false},
  };
  TReplay r = KeptRound();
  for (const Case& c : cases) {
    EXPECT_EQ(ValidSessionName(c.session), c.valid) << c.session;
    r.Session = c.session;
    const std::vector<uint8_t> file = EncodeReplay(r);
    const TReplayReadResult read = DecodeReplay(file.data(), file.size());
    EXPECT_EQ(read.Error, c.valid ? TReplayError::None : TReplayError::Damaged) << c.session;
    if (c.valid) {
      EXPECT_EQ(read.Replay.Session, c.session);
    }
  }
}

}  // namespace
}  // namespace wv
