// For each recording, the least share of the counted time that the pace bound needs, at each of a
// few fixed slacks, for the recording to keep it: what a choice of the pace constants
// (rules/pace.h) leaves outside, over the corpus of real rounds (tests/corpus,
// tools/corpus/figures.py). Tab-separated: file, then one column per slack (a share of 0.05 is
// 5 %; ">2" where even twice the counted time is not enough).
//   wynball_pace_share FILE...
#include <cstdio>

#include "rules/pace.h"
#include "rules/replay_files.h"
#include "rules/verify.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wynball_pace_share FILE...\n");
    return 2;
  }
  const double slacks[] = {2, 3, 5, 8, 10};
  std::printf("file");
  for (double s : slacks) std::printf("\tslack_%.0fs", s);
  std::printf("\n");
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const wv::TReplayReadResult read = wv::ReadReplayFile(argv[i]);
    if (read.Error != wv::TReplayError::None) {
      std::printf("%s\tunreadable: %s\n", argv[i], read.Message.c_str());
      status = 1;
      continue;
    }
    std::printf("%s", argv[i]);
    for (double slack : slacks) {
      // Keeping the bound only gets easier with a larger share: halve the interval down to 0.01 %.
      double lo = 0, hi = 2;
      if (!wv::VerifyReplay(read.Replay, nullptr, wv::TPaceBound{slack, hi}).Valid) {
        std::printf("\t>2");
        continue;
      }
      if (wv::VerifyReplay(read.Replay, nullptr, wv::TPaceBound{slack, 0}).Valid) hi = 0;
      while (hi - lo > 0.0001) {
        const double mid = (lo + hi) / 2;
        (wv::VerifyReplay(read.Replay, nullptr, wv::TPaceBound{slack, mid}).Valid ? hi : lo) = mid;
      }
      std::printf("\t%.4f", hi);
    }
    std::printf("\n");
  }
  return status;
}
