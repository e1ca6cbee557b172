// Verifying a recorded round: a two-minute round at 60 frames per second (the recording kept with
// the tests) replayed headless, as `wynball --verify` does after reading the file. Counters:
//   xRealTime  how many times faster than the round took to play (its recorded frame times), in
//              wall-clock time
//   bytes      the recording's size on disk
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <string>

#include "replay/replay.h"

#ifndef WYNBALL_BENCH_DATA
#define WYNBALL_BENCH_DATA "tests/unit/data"
#endif

namespace wv {
namespace {

void BM_VerifyRound(benchmark::State& state) {
  const std::string path = std::string(WYNBALL_BENCH_DATA) + "/round.wvr";
  const TReplayReadResult read = ReadReplayFile(path);
  if (read.Error != TReplayError::None) {
    state.SkipWithError((path + ": " + read.Message).c_str());
    return;
  }
  const TReplay& replay = read.Replay;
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
  state.counters["frames"] = double(replay.States.size());
  state.counters["bytes"] = double(EncodeReplay(replay).size());
}
BENCHMARK(BM_VerifyRound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace wv
