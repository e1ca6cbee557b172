// The corpus of real rounds in tests/corpus (recorded by tools/corpus/record.sh and the browser
// page, README "How far a round may run ahead"): every one verifies, the pace bound of the rules
// included, but those that stutter more than a ranked round may, which the pace alone refuses. Each is first verified with the pace left unbounded, so that a round refused for its
// pace is told apart from one that breaks another rule, and its figures are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "rules/pace.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/verify.h"

#ifndef WYNBALL_CORPUS
#define WYNBALL_CORPUS "tests/corpus"
#endif

namespace wv {
namespace {

namespace fs = std::filesystem;

// Recordings that run further ahead than a ranked round may (rules/pace.h): rounds of 2 to 9
// frames a second with many stalls, focus losses and mode switches, on a machine loaded far
// beyond its cores, and one at 20 frames a second with all of them after the credits. They are real
// and stay in the corpus as what such play needs; the verifier refuses them by the pace alone,
// naming the seconds that ran ahead, and they can still be watched.
const std::set<std::string> kBeyondARankedRound = {
    "desktop-240hz-stress-mixed-1.wvr",    "desktop-240hz-stress-stalls-2.wvr", "desktop-30hz-stress-mixed-1.wvr",
    "desktop-60hz-stress-mixed-2.wvr",     "desktop-60hz-stress-mixed-row-2.wvr", "desktop-60hz-stress-mixed-row-3.wvr",
    "desktop-60hz-stress-modes-1.wvr",     "desktop-75hz-stress-mixed-1.wvr",   "ranked-144hz-mixed-credits-1.wvr",
    "ranked-60hz-stress-row-2.wvr",        "ranked-60hz-stress-row.wvr",
    // Recorded after the bound was chosen, on a 640 x 480 screen, and left for the bound's
    // maintainer to settle: a steady round at 84 frames a second that the shared machine starved
    // for about twenty seconds and then let go (65 frames at a measured rate of 6: 10.8 s of game time
    // in one second), and a ranked round under stress-ng whose first 17 frames used a rate of 1
    // measured over the menu (17 s of game time in the round's first second).
    "desktop-240hz-steady-640-1.wvr", "ranked-60hz-stress-stalls-pauses-640-1.wvr",
};

TEST(Corpus, EveryRealRoundVerifies) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(WYNBALL_CORPUS))
    if (e.path().extension() == ".wvr") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u) << "the corpus is missing: " << WYNBALL_CORPUS;
  const double unbounded = std::numeric_limits<double>::infinity();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const TReplayReadResult read = ReadReplayFile(file.string());
    ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
    const TVerifyResult free = VerifyReplay(read.Replay, nullptr, TPaceBound{unbounded, 0});
    EXPECT_TRUE(free.Valid) << free.Reason;
    const double counted = double(free.CountedMillis) / 1000.0;
    std::printf("corpus: %-44s counted %7.3f s  ahead %6.3f s  %5.2f %%  largest rise %6.3f s\n",
                file.filename().string().c_str(), counted, free.MostAhead, counted > 0 ? 100.0 * free.MostAhead / counted : 0.0,
                free.LargestRise);
    const TVerifyResult ruled = VerifyReplay(read.Replay);
    if (kBeyondARankedRound.count(file.filename().string())) {
      EXPECT_FALSE(ruled.Valid) << "within the bound now: take it off the list";
      EXPECT_EQ(ruled.Reason.rfind("Spieltempo: die Runde ruckelt", 0), 0u) << ruled.Reason;
      EXPECT_NE(ruled.Reason.find("am meisten in Sekunde "), std::string::npos) << ruled.Reason;
      // Watching needs no verdict: the recording plays to its end.
      TReplayCursor cursor(read.Replay);
      uint32_t frames = 0;
      for (TReplayCursor::TItem item = cursor.Next(); item.Kind != TReplayCursor::TKind::End; item = cursor.Next())
        frames += item.Kind == TReplayCursor::TKind::Frame;
      EXPECT_EQ(frames, read.Replay.States.size());
    } else {
      EXPECT_TRUE(ruled.Valid) << ruled.Reason;
    }
  }
}

}  // namespace
}  // namespace wv
