/*
 * Replays a recorded round on a headless world and decides whether it keeps the game's rules.
 * StartBroken builds the recorded start again and compares each result with the recording. When
 * there is a session, it first builds a ranked round from the session's seed. It then always
 * builds one from the random state recorded before the reset. VerifyReplay then feeds the cursor's
 * frames, ticks and keys to the same simulation functions the game uses. It lets TTimeCheck judge
 * the timing and compares the end frame, score and table row with the recording. Both functions
 * use the one global random source, which VerifyReplay saves first and restores before it returns.
 */
#include "rules/verify.h"

#include <algorithm>
#include <string>

#include "objects/highscore.h"
#include "rules/pace.h"
#include "rules/replay_cursor.h"
#include "rules/start_check.h"
#include "scorecode/scorecode.h"

namespace wv {
namespace {

// The first rule the start breaks, or an empty text.
std::string StartBroken(const TReplay& replay) {
  const TRoundStart& start = replay.Start;
  // A ranked round begins as a freshly started game seeded by the hall of fame.
  if (!replay.Session.empty()) {
    TReplayWorld fresh;
    const uint32_t beforeReset = StartRankedRound(fresh.Refs(), replay.SessionSeed, start.MusicOn, start.ShowFps);
    // Besides the round state, the random state StartRankedRound leaves must match the recorded
    // start, and its returned value must equal the recorded state before the reset.
    const std::string d = StartMismatch(start, fresh, Rng().State());
    if (!d.empty() || beforeReset != start.RandomBeforeReset)
      return "Startzustand: keine frisch gestartete Partie mit dem Startwert der Sitzung (" +
             (d.empty() ? std::string("Zufallszustand") : d) + ")";
  }
  // The new-round steps, made again from the random state recorded before them.
  {
    TReplayWorld again;
    CopyStart(start, again.Refs());
    // Seeding here overwrites the caller's random state; VerifyReplay puts it back after the
    // replay.
    Rng().Seed(start.RandomBeforeReset);
    StartRound(again.Refs());
    const std::string d = StartMismatch(start, again, Rng().State());
    if (!d.empty()) return "Startzustand: nicht wie der Rundenstart es ergibt (" + d + ")";
  }
  // Only reached when both rebuilt starts matched, so the carried-over values are checked last.
  if (const std::string d = CarriedOverBroken(start); !d.empty())
    return "Startzustand: " + d + ", das lässt keine Runde zurück";
  return {};
}

}  // namespace

TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world, TPaceBound bound) {
  const uint32_t before = Rng().State();
  TVerifyResult out;
  // Only frames that have both a state and a time count: 300 states with 298 times give 298
  // frames.
  const size_t frames = std::min(replay.States.size(), replay.Millis.size());
  for (size_t i = 0; i < frames; ++i) out.PlayedMillis += replay.Millis[i];
  TReplayWorld local;
  // Without a world from the caller the replay runs on a local one, and its end state is dropped
  // after the result is filled in.
  TReplayWorld& w = world ? *world : local;
  const TRoundRefs refs = w.Refs();
  // The checks go from the cheapest to the replay itself and stop at the first broken rule.
  std::string broken;
  if (replay.Row && !ValidRowName(replay.Row->Name))
    broken = "Name: \"" + replay.Row->Name +
             "\" kann das Spiel nicht eingeben (4 bis 16 Großbuchstaben A bis Z oder Leerzeichen)";
  if (broken.empty()) broken = StartBroken(replay);

  bool ended = false;
  uint32_t endFrame = 0;
  TTimeCheck time(replay.Start, bound);
  if (broken.empty()) {
    TReplayCursor cursor(replay);
    cursor.Restore(refs);
    for (bool ok = true; ok;) {
      const TReplayCursor::TItem item = cursor.Next();
      if (item.Kind == TReplayCursor::TKind::End) break;
      if (item.Kind == TReplayCursor::TKind::Frame) {
        ++out.FramesRun;
        if (!time.Frame(item)) break;
        // Both flags are read before the frame is simulated, so the time check sees the state the
        // frame started from.
        const bool moves = refs.Clock >= 0 && !refs.Paused;
        const bool drifting = refs.Flyer.SpeedX != 0 || refs.Flyer.SpeedY != 0;
        if (SimulateRoundFrame(refs, item.Rate, item.States).RoundOver) {
          ended = true;
          endFrame = item.Frame;
          break;
        }
        // Only frames where the clock runs and the round is not paused are counted against the
        // pace bound.
        if (moves) ok = time.Moved(item, drifting);
        continue;
      }
      bool pauseToggled = false;
      if (item.Kind == TReplayCursor::TKind::Tick) SimulateClockTick(refs);
      if (item.Kind == TReplayCursor::TKind::Key)
        pauseToggled = SimulateRoundKey(refs, item.Key) == TRoundToggle::Pause;
      // item.Frame indexes the next frame's recorded time; an event after the last frame passes 0
      // and haveNext false.
      const bool haveNext = item.Frame < frames;
      ok = time.Event(item, pauseToggled, haveNext ? replay.Millis[item.Frame] : 0, haveNext);
    }
    broken = time.Broken();
  }
  // The end state is taken before the caller's random state is restored.
  out.EndRandomState = Rng().State();
  Rng().Seed(before);
  out.GameSeconds = time.GameSeconds();
  out.CountedMillis = time.CountedMillis();
  out.MostAhead = time.MostAhead();
  out.LargestRise = time.LargestRise();
  out.ReplayedScore = w.Score;
  if (broken.empty() && !ended) {
    broken = "Runde endet nicht in den " + std::to_string(frames) + " aufgezeichneten Bildern";
  } else if (broken.empty() && size_t(endFrame) + 1 != frames) {
    broken = "Runde endet nach Bild " + std::to_string(endFrame + 1) + " statt nach Bild " + std::to_string(frames);
  }
  if (broken.empty() && w.Score != replay.FinalScore)
    broken = "Punkte aufgezeichnet " + std::to_string(replay.FinalScore) + ", nachgespielt " + std::to_string(w.Score);
  if (replay.Row) {
    const TReplayRow& row = *replay.Row;
    // The code is made even when an earlier rule broke, so VerifyLine can print it for every row.
    MakeScoreCode(row.Name, w.Score, out.ReplayedCode);
    if (broken.empty() && row.Score != w.Score) broken = "Tabellenzeile nennt " + std::to_string(row.Score) + " Punkte";
    if (broken.empty() && row.Code != out.ReplayedCode) broken = "gespeicherter Code " + row.Code + " passt nicht";
  }
  out.Valid = broken.empty();
  out.Reason = broken;
  out.Differences = broken;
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
