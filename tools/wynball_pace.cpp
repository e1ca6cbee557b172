// Prints how recorded rounds kept pace: for each file one line of tab-separated figures, for a
// corpus of real rounds (README, "How far a round may run ahead") or a recording in question.
//   wynball_pace FILE...
// The pace is measured without its bound (valid then says whether every other rule holds), and
// the last column says whether the bound of the rules holds. Columns: file, valid, frames, played s (all frame times), counted s (the clock's running time),
// game s, most ahead s, most ahead in % of the counted time, the largest rise (the most it ran
// ahead over any stretch, from where it stood), within the bound (yes/no), reason.
#include <cstdio>
#include <limits>
#include <string>

#include "rules/replay_files.h"
#include "rules/verify.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wynball_pace FILE...\n");
    return 2;
  }
  int status = 0;
  std::printf("file\tvalid\tframes\tplayed_s\tcounted_s\tgame_s\tmost_ahead_s\tmost_ahead_pct\tlargest_rise_s\tbound_holds\treason\n");
  for (int i = 1; i < argc; ++i) {
    const wv::TReplayReadResult read = wv::ReadReplayFile(argv[i]);
    if (read.Error != wv::TReplayError::None) {
      std::printf("%s\tunreadable\t\t\t\t\t\t\t%s\n", argv[i], read.Message.c_str());
      status = 1;
      continue;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const wv::TVerifyResult v = wv::VerifyReplay(read.Replay, nullptr, wv::TPaceBound{inf, 0});
    const wv::TVerifyResult ruled = wv::VerifyReplay(read.Replay);
    const double counted = double(v.CountedMillis) / 1000.0;
    std::printf("%s\t%s\t%u\t%.3f\t%.3f\t%.3f\t%.3f\t%.2f\t%.3f\t%s\t%s\n", argv[i], v.Valid ? "valid" : "invalid",
                v.FramesRun, double(v.PlayedMillis) / 1000.0, counted, v.GameSeconds, v.MostAhead,
                counted > 0 ? 100.0 * v.MostAhead / counted : 0.0, v.LargestRise, ruled.Valid ? "yes" : "no",
                (v.Valid ? ruled.Reason : v.Reason).c_str());
    if (!ruled.Valid) status = 1;
  }
  return status;
}
