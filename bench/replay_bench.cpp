// Verifying a recorded round: a two-minute round at 60 frames per second (the recording kept with
// the tests) replayed headless, as `wynball --verify` does after reading the file, and the same
// from the file's bytes (unpacking, reading and the recording's digest included), as a hall of
// fame does with an upload. The time per iteration is the time to verify one recorded round on
// one core; a hall of fame's load benchmark compares its rate with cores / that time. Counters:
//   xRealTime      how many times faster than the round took to play (its recorded frame times), in
//                  wall-clock time
//   roundsPerCore  recorded rounds verified per second of wall-clock time on one core
//   bytes          the recording's size on disk
//   cpuPerPlayedSecond (densest) CPU seconds the verifier spends per second of recorded play
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <string>

#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "../tests/unit/forged_round.h"

#ifndef WYNBALL_BENCH_DATA
#define WYNBALL_BENCH_DATA "tests/unit/data"
#endif

namespace wv {
namespace {

bool ReadKept(benchmark::State& state, TReplay& replay) {
  const std::string path = std::string(WYNBALL_BENCH_DATA) + "/round.wvr";
  TReplayReadResult read = ReadReplayFile(path);
  if (read.Error != TReplayError::None) {
    state.SkipWithError((path + ": " + read.Message).c_str());
    return false;
  }
  replay = std::move(read.Replay);
  return true;
}

void BM_VerifyRound(benchmark::State& state) {
  TReplay replay;
  if (!ReadKept(state, replay)) return;
  const double playedSeconds =
      double(std::accumulate(replay.Millis.begin(), replay.Millis.end(), uint64_t(0))) / 1000.0;
  bool valid = true;
  for (auto _ : state) {
    const TVerifyResult r = VerifyReplay(replay);
    valid = valid && r.Valid;
    benchmark::DoNotOptimize(r.ReplayedScore);
  }
  if (!valid) state.SkipWithError("the recording did not verify");
  state.counters["xRealTime"] =
      benchmark::Counter(playedSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["roundsPerCore"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frames"] = double(replay.States.size());
  state.counters["bytes"] = double(EncodeReplay(replay).size());
}
BENCHMARK(BM_VerifyRound)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndVerifyRound(benchmark::State& state) {
  TReplay replay;
  if (!ReadKept(state, replay)) return;
  const std::vector<uint8_t> file = EncodeReplay(replay);
  bool valid = true;
  for (auto _ : state) {
    const TReplayReadResult read = DecodeReplay(file.data(), file.size());
    const TVerifyResult r = VerifyReplay(read.Replay);
    valid = valid && read.Error == TReplayError::None && r.Valid;
    benchmark::DoNotOptimize(ReplayPayloadDigest(read.Replay));
  }
  if (!valid) state.SkipWithError("the recording did not verify");
  state.counters["roundsPerCore"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndVerifyRound)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most work a recording can ask of the verifier: frames as dense as the verifier allows (one a
// millisecond), the kept round's start and keys, a round's length. Compare its time per recorded
// second with BM_VerifyRound's in the same run: cpuPerPlayedSecond is the CPU time the verifier
// spends per second of recorded play.
void BM_VerifyDensestRound(benchmark::State& state) {
  TReplay kept;
  if (!ReadKept(state, kept)) return;
  const TReplay dense = RecordWithFrameTimes(kept, {"1000 a second", 1000, [](uint32_t, uint32_t, uint32_t) { return 1u; }});
  const double playedSeconds = double(std::accumulate(dense.Millis.begin(), dense.Millis.end(), uint64_t(0))) / 1000.0;
  uint32_t frames = 0;
  bool valid = true;
  for (auto _ : state) {
    const TVerifyResult r = VerifyReplay(dense);
    frames = r.FramesRun;
    valid = valid && r.Valid;
    benchmark::DoNotOptimize(r.ReplayedScore);
  }
  if (!valid) state.SkipWithError(("the densest round did not verify: " + VerifyReplay(dense).Reason).c_str());
  state.counters["frames"] = double(frames);
  state.counters["playedSeconds"] = playedSeconds;
  state.counters["cpuPerPlayedSecond"] =
      benchmark::Counter(playedSeconds * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VerifyDensestRound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wv
