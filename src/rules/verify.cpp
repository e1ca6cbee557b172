#include "rules/verify.h"

#include <cmath>
#include <string>
#include <vector>

#include "rules/replay_cursor.h"
#include "rules/replay_fields.h"
#include "rules/start_check.h"
#include "scorecode/scorecode.h"

namespace wv {
using namespace replay_fields;
namespace {

void AddDifference(std::string& all, const std::string& one) {
  if (!all.empty()) all += "; ";
  all += one;
}

// The recorded times against the two timers of the game, simulated over them: the frame timer's
// measurement (each frame's rate), the one-second timer (the clock's ticks, stopped while paused)
// and the pace of the game time. Times are milliseconds since the round's start.
class TTimeCheck {
 public:
  explicit TTimeCheck(const TRoundStart& s) : clockRunning_(!s.Paused), periodStart_(s.Time.ClockPeriodStart) {
    meter_.FrameRate = s.Time.FrameRate;
    meter_.Ticks = s.Time.Ticks;
    meter_.MeasureStart = Clock(s.Time.MeasureStart);
    meter_.Opening = s.Time.Opening;
  }

  // An event between frames, at milliseconds after the frame before.
  void Event(const TReplayCursor::TItem& item, bool pauseToggled, uint32_t nextMillis, bool haveNext) {
    const int64_t at = last_ + item.At;
    if (item.At < lastAt_ || (haveNext && item.At > nextMillis))
      Fail(times_, "Zeitangaben: ein Ereignis vor Bild " + std::to_string(item.Frame + 1) +
                       " liegt nicht zwischen seinen Bildern");
    lastAt_ = item.At;
    if (item.Kind == TReplayCursor::TKind::Restart) {
      meter_.Restart(Clock(at));
      disturbed_ = true;
    } else if (item.Kind == TReplayCursor::TKind::Tick) {
      ++ticks_;
      if (!clockRunning_) {
        Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_) + " tickt während der Pause");
      } else if (at < periodStart_ + 1000) {
        Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_) + " tickt " + std::to_string(periodStart_ + 1000 - at) +
                         " ms zu früh (vor Bild " + std::to_string(item.Frame + 1) + ")");
      }
      // One tick however late; a tick two periods late starts a new period.
      periodStart_ = at - periodStart_ >= 2000 ? at : periodStart_ + 1000;
      tickDue_ = false;
    } else if (pauseToggled) {
      clockRunning_ = !clockRunning_;
      if (clockRunning_) periodStart_ = at;  // the timer starts a new period when it is enabled
      tickDue_ = false;
    }
  }

  // A frame: its rate must be the measured one. Returns the measured rate.
  int32_t Frame(const TReplayCursor::TItem& item) {
    // A tick that was due at the frame before came with the loop's next poll, before this frame.
    if (tickDue_)
      Fail(clock_, "Uhr: Sekunde " + std::to_string(ticks_ + 1) + " fehlt (fällig vor Bild " +
                       std::to_string(item.Frame + 1) + ")");
    last_ += item.Millis;
    lastAt_ = 0;
    if (clockRunning_ && last_ >= periodStart_ + 1000) tickDue_ = true;
    if (item.Millis >= kStallMillis) disturbed_ = true;
    if (meter_.Tick(Clock(last_))) {
      scaledDisturbed_ = disturbed_;
      disturbed_ = false;
    }
    if (item.Rate != meter_.FrameRate)
      Fail(rate_, "Bildrate: Bild " + std::to_string(item.Frame + 1) + " nutzt " + std::to_string(item.Rate) +
                      " Bilder/s, der Bildzeitgeber misst " + std::to_string(meter_.FrameRate));
    return meter_.FrameRate;
  }

  // After a frame that moved the flyer and the balls at rate: the game time it advanced.
  void Moved(const TReplayCursor::TItem& item) {
    if (item.Millis >= kStallMillis || scaledDisturbed_) return;
    game_ += item.Rate > 0 ? 1.0 / item.Rate : 0.0;
    played_ += item.Millis / 1000.0;
    const double allowed = kPaceSlackSeconds + kPaceSlackShare * played_;
    if (std::fabs(game_ - played_) > allowed)
      Fail(pace_, "Spieltempo: bis Bild " + std::to_string(item.Frame + 1) + " bringen die Bilder " + Fmt(game_) +
                      " s Spielzeit in " + Fmt(played_) + " s gespielter Zeit (erlaubt sind " + Fmt(allowed) +
                      " s Abweichung)");
  }

  double GameSeconds() const { return game_; }
  // The broken rules in the order they are told: times, rates, clock, pace.
  std::vector<std::string> Broken() const {
    std::vector<std::string> out;
    for (const std::string* s : {&times_, &rate_, &clock_, &pace_})
      if (!s->empty()) out.push_back(*s);
    return out;
  }

 private:
  // A time on the frame timer's wrapping millisecond clock (the start well away from the wrap).
  static uint32_t Clock(int64_t ms) { return uint32_t(int64_t(0x80000000u) + ms); }
  static void Fail(std::string& slot, std::string why) {
    if (slot.empty()) slot = std::move(why);
  }

  TFrameRateMeter meter_;
  bool clockRunning_;
  int64_t periodStart_;
  int64_t last_ = 0;     // the time of the frame before
  uint32_t lastAt_ = 0;  // the last event's time after it
  uint32_t ticks_ = 0;
  bool tickDue_ = false;
  bool disturbed_ = false, scaledDisturbed_ = false;
  double game_ = 0, played_ = 0;
  std::string times_, rate_, clock_, pace_;
};

}  // namespace

TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world) {
  const uint32_t before = Rng().State();
  std::vector<std::string> broken;
  const TRoundStart& start = replay.Start;

  // The start. A ranked round begins as a freshly started game seeded by the hall of fame.
  if (!replay.Session.empty()) {
    TReplayWorld fresh;
    const uint32_t beforeReset = StartRankedRound(fresh.Refs(), replay.SessionSeed, start.MusicOn, start.ShowFps);
    const std::string d = StartMismatch(start, fresh, Rng().State());
    if (!d.empty() || beforeReset != start.RandomBeforeReset)
      broken.push_back("Startzustand: keine frisch gestartete Partie mit dem Startwert der Sitzung (" +
                       (d.empty() ? std::string("Zufallszustand") : d) + ")");
  }
  // The new-round steps, made again from the random state recorded before them.
  {
    TReplayWorld again;
    CopyStart(start, again.Refs());
    Rng().Seed(start.RandomBeforeReset);
    StartRound(again.Refs());
    const std::string d = StartMismatch(start, again, Rng().State());
    if (!d.empty()) broken.push_back("Startzustand: nicht wie der Rundenstart es ergibt (" + d + ")");
  }
  if (const std::string d = CarriedOverBroken(start); !d.empty())
    broken.push_back("Startzustand: " + d + ", das lässt keine Runde zurück");

  TReplayWorld local;
  TReplayWorld& w = world ? *world : local;
  const TRoundRefs refs = w.Refs();
  TReplayCursor cursor(replay);
  cursor.Restore(refs);
  TTimeCheck time(start);
  TVerifyResult out;
  for (uint32_t m : replay.Millis) out.PlayedMillis += m;
  const size_t frames = std::min(replay.States.size(), replay.Millis.size());
  bool ended = false;
  uint32_t endFrame = 0;
  for (;;) {
    const TReplayCursor::TItem item = cursor.Next();
    if (item.Kind == TReplayCursor::TKind::End) break;
    if (item.Kind == TReplayCursor::TKind::Frame) {
      ++out.FramesRun;
      time.Frame(item);
      const bool moves = refs.Clock >= 0 && !refs.Paused;
      if (SimulateRoundFrame(refs, item.Rate, item.States).RoundOver) {
        ended = true;
        endFrame = item.Frame;
        break;
      }
      if (moves) time.Moved(item);
      continue;
    }
    bool pauseToggled = false;
    if (item.Kind == TReplayCursor::TKind::Tick) SimulateClockTick(refs);
    if (item.Kind == TReplayCursor::TKind::Key) pauseToggled = SimulateRoundKey(refs, item.Key) == TRoundToggle::Pause;
    const bool haveNext = item.Frame < frames;
    time.Event(item, pauseToggled, haveNext ? replay.Millis[item.Frame] : 0, haveNext);
  }
  out.EndRandomState = Rng().State();
  Rng().Seed(before);
  for (std::string& b : time.Broken()) broken.push_back(std::move(b));
  out.GameSeconds = time.GameSeconds();

  out.ReplayedScore = w.Score;
  if (!ended) {
    broken.push_back("Runde endet nicht in den " + std::to_string(frames) + " aufgezeichneten Bildern");
  } else if (size_t(endFrame) + 1 != frames) {
    broken.push_back("Runde endet nach Bild " + std::to_string(endFrame + 1) + " statt nach Bild " +
                     std::to_string(frames));
  }
  if (w.Score != replay.FinalScore)
    broken.push_back("Punkte aufgezeichnet " + std::to_string(replay.FinalScore) + ", nachgespielt " +
                     std::to_string(w.Score));
  if (replay.Row) {
    const TReplayRow& row = *replay.Row;
    MakeScoreCode(row.Name, w.Score, out.ReplayedCode);
    if (row.Score != w.Score) broken.push_back("Tabellenzeile nennt " + std::to_string(row.Score) + " Punkte");
    if (row.Code != out.ReplayedCode) broken.push_back("gespeicherter Code " + row.Code + " passt nicht");
  }
  out.Valid = broken.empty();
  for (const std::string& b : broken) AddDifference(out.Differences, b);
  if (!broken.empty()) {
    out.Reason = broken.front();
    if (broken.size() > 1) out.Reason += " (und " + std::to_string(broken.size() - 1) + " weitere Abweichungen)";
  }
  return out;
}

std::string VerifyLine(const TReplay& replay, const TVerifyResult& r) {
  std::string line;
  if (replay.Row) {
    line.append("\"").append(replay.Row->Name).append("\"");
  } else {
    line.append("(ohne Namen)");
  }
  line.append(" ").append(std::to_string(r.ReplayedScore)).append(" ");
  line.append(replay.Row ? r.ReplayedCode : std::string("-"));
  if (r.Valid) {
    line.append(" valid");
  } else {
    line.append(" invalid: ").append(r.Reason);
  }
  // A name or code from a foreign file may hold any byte: the line stays one printable line.
  for (char& c : line)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
  return line;
}

}  // namespace wv
