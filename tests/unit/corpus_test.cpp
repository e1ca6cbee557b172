// The corpus of real rounds in tests/corpus (recorded by tools/corpus/record.sh and the browser
// page, README "How far a round may run ahead"): every one verifies, the pace bound of the rules
// included. tests/corpus/refused keeps real rounds that ran further ahead than a ranked round may
// (recorded before the frame timer started its measurement over after a stall, or on a machine
// starved far beyond its cores): the pace alone refuses each, naming the seconds that ran ahead,
// and each can still be watched to its end. Every recording is first verified with the pace left
// unbounded, so that a round refused for its pace is told apart from one that breaks another
// rule, and its figures are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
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

std::vector<fs::path> Recordings(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".wvr") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the recording, checks it against every rule but the pace, prints its figures and returns
// the verdict with the pace bound of the rules.
TVerifyResult VerifyReal(const fs::path& file, TReplay& replay) {
  const TReplayReadResult read = ReadReplayFile(file.string());
  EXPECT_EQ(read.Error, TReplayError::None) << read.Message;
  replay = read.Replay;
  const TVerifyResult free = VerifyReplay(replay, nullptr, TPaceBound{std::numeric_limits<double>::infinity(), 0});
  EXPECT_TRUE(free.Valid) << free.Reason;
  const double counted = double(free.CountedMillis) / 1000.0;
  std::printf("corpus: %-52s counted %7.3f s  ahead %6.3f s  %5.2f %%  largest rise %6.3f s\n",
              (file.parent_path().filename() / file.filename()).string().c_str(), counted, free.MostAhead,
              counted > 0 ? 100.0 * free.MostAhead / counted : 0.0, free.LargestRise);
  return VerifyReplay(replay);
}

TEST(Corpus, EveryRealRoundVerifies) {
  const std::vector<fs::path> files = Recordings(WYNBALL_CORPUS);
  ASSERT_GE(files.size(), 10u) << "the corpus is missing: " << WYNBALL_CORPUS;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TReplay replay;
    const TVerifyResult ruled = VerifyReal(file, replay);
    EXPECT_TRUE(ruled.Valid) << ruled.Reason;
  }
}

TEST(Corpus, RoundsBeyondARankedRoundAreRefusedByThePaceAndStillPlay) {
  const std::vector<fs::path> files = Recordings(fs::path(WYNBALL_CORPUS) / "refused");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TReplay replay;
    const TVerifyResult ruled = VerifyReal(file, replay);
    EXPECT_FALSE(ruled.Valid) << "within the bound now: it belongs in the corpus";
    EXPECT_EQ(ruled.Reason.rfind("Spieltempo: die Runde ruckelt", 0), 0u) << ruled.Reason;
    EXPECT_NE(ruled.Reason.find("am meisten in Sekunde "), std::string::npos) << ruled.Reason;
    // Watching needs no verdict: the recording plays to its end.
    TReplayCursor cursor(replay);
    uint32_t frames = 0;
    for (TReplayCursor::TItem item = cursor.Next(); item.Kind != TReplayCursor::TKind::End; item = cursor.Next())
      frames += item.Kind == TReplayCursor::TKind::Frame;
    EXPECT_EQ(frames, replay.States.size());
  }
}

}  // namespace
}  // namespace wv
