// Recorded rounds: rounds played through the real frame loop, game clock and key handler are
// recorded, written beside the highscore file, read back, verified headless without drawing and
// watched again through the window's frame handler, always ending in the very same state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "common/random.h"
#include "cli/commandline.h"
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

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A round as the player plays it: frames at a steady rate, the scripted player's keys, and key
// commands at given frames.
struct RoundScript {
  const char* name;
  int32_t rate;
  uint32_t seed;
  int escAt;                      // Esc held from this frame on; -1: the clock ends the round
  std::vector<std::pair<int, uint16_t>> keys;  // key commands before the frame
  int glintSeconds = 0;           // the glint is chased for these first seconds, then the orb
};

class RecordedRound : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = test::MakeScratchDir("wynball-recorded");
    fs::current_path(dir_);
  }
  void TearDown() override {
    form_.reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  TFormOptions Options(uint32_t seed) {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    o.clock = [this] { return now_; };
    o.seeded = true;
    o.seed = seed;
    return o;
  }

  // Plays the round from the menu to its end (at most maxFrames frames).
  void Play(const RoundScript& s, int maxFrames = 20000) {
    form_ = std::make_unique<TForm1>(Options(s.seed));
    form_->DXInput.KeyboardSource = [this](TKeyFlags& k) {
      for (int vk : held_) k[size_t(vk)] = true;
    };
    form_->Load();
    form_->DXTimer.Idle();  // the start-up frame
    form_->FormKeyDown(VK_RETURN);
    size_t nextKey = 0;
    for (int i = 0; i < maxFrames && form_->GameState == gsPlaying; ++i) {
      now_ += uint32_t(int64_t(i + 1) * 1000 / s.rate - int64_t(i) * 1000 / s.rate);
      while (nextKey < s.keys.size() && s.keys[nextKey].first == i) form_->FormKeyDown(s.keys[nextKey++].second);
      held_ = GlintThenOrbKeys(*form_, i, s.glintSeconds);
      if (s.escAt >= 0 && i >= s.escAt) held_.push_back(VK_ESCAPE);
      form_->Timer.Poll();
      form_->DXTimer.Idle();
    }
    ASSERT_NE(form_->GameState, gsPlaying) << "the round did not end";
    ASSERT_NE(form_->LastReplay(), nullptr);
  }

  std::vector<uint8_t> FormState() { return RoundStateBytes(form_->RoundRefs(), Rng().State()); }

  fs::path old_, dir_;
  std::unique_ptr<TForm1> form_;
  uint32_t now_ = 50000;
  std::vector<int> held_;
};

const RoundScript kRounds[] = {
    // Two minutes and a little more, with glints, goals and rammer hits, into the table.
    {"ClockRunsOutAt60", 60, 15, -1, {{200, VK_F3}, {4000, VK_F3}}, 40},
    {"EscAt35", 35, 5, 2500, {}},
    {"PauseToggledAt144", 144, 9, 3000, {{300, VK_F2}, {700, VK_F4}, {1500, VK_F4}, {1600, VK_F2}}},
    {"EscWhilePausedAt60", 60, 3, 1800, {{900, VK_F4}, {1000, VK_ESCAPE}}},
};

TEST_F(RecordedRound, ReplaysToTheSameEndWithAndWithoutDrawing) {
  for (const RoundScript& s : kRounds) {
    SCOPED_TRACE(s.name);
    Play(s);
    if (HasFatalFailure()) return;
    const TReplay& recorded = *form_->LastReplay();
    const std::vector<uint8_t> played = FormState();
    EXPECT_EQ(recorded.FinalScore, form_->Score);

    // Headless, without drawing or sound.
    TReplayWorld world;
    const TVerifyResult verified = VerifyReplay(recorded, &world);
    EXPECT_TRUE(verified.Valid) << verified.Differences;
    EXPECT_EQ(verified.ReplayedScore, form_->Score);
    EXPECT_EQ(RoundStateBytes(world.Refs(), verified.EndRandomState), played);

    // The file beside the highscore table holds exactly this recording and verifies.
    const fs::path last = fs::path(form_->GameHighscore->FileName).parent_path() / "replays" / "last.wvr";
    ASSERT_TRUE(fs::exists(last));
    EXPECT_EQ(ReadBytes(last), EncodeReplay(recorded));
    std::ostringstream out, err;
    EXPECT_EQ(RunVerifyCli(last.string(), out, err), 0) << out.str() << err.str();
    EXPECT_EQ(out.str(), "(ohne Namen) " + std::to_string(form_->Score) + " - valid\n");

    // Watched again through the window's frame handler, drawn, at the recorded pace.
    TFormOptions o = Options(1);
    o.loadHighscore = false;
    TForm1 viewer(o);
    viewer.Load();
    const TReplayReadResult read = ReadReplayFile(last.string());
    ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
    viewer.StartReplay(read.Replay);
    for (int i = 0; i < 40000 && !viewer.ReplayFinished(); ++i) {
      now_ += 5;
      viewer.DXTimer.Idle();
      viewer.Timer.Poll();
    }
    EXPECT_TRUE(viewer.ReplayFinished());
    EXPECT_EQ(RoundStateBytes(viewer.RoundRefs(), Rng().State()), played);
    EXPECT_FALSE(fs::exists(dir_ / "score.hsf.tmp"));
  }
}

TEST_F(RecordedRound, AResultInTheTableIsKeptUnderItsCode) {
  Play(kRounds[0]);
  if (HasFatalFailure()) return;
  ASSERT_EQ(form_->GameState, gsHighscore) << "the scripted round scores";
  for (char c : std::string("ANNA")) form_->FormKeyDown(uint16_t(c));
  form_->FormKeyDown(VK_RETURN);
  const THighscoreEntry& row = form_->GameHighscore->Entries[0];
  ASSERT_EQ(row.Name.Str(), "ANNA");
  const fs::path named = fs::path("replays") / (row.Code.Str() + ".wvr");
  ASSERT_TRUE(fs::exists(named));
  const TReplayReadResult read = ReadReplayFile(named.string());
  ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
  ASSERT_TRUE(read.Replay.Row.has_value());
  EXPECT_EQ(read.Replay.Row->Name, "ANNA");
  EXPECT_EQ(read.Replay.Row->Score, row.Score);
  EXPECT_EQ(read.Replay.Row->Date, row.Date);
  EXPECT_EQ(read.Replay.Row->Code, row.Code.Str());
  std::ostringstream out, err;
  EXPECT_EQ(RunVerifyCli(named.string(), out, err), 0);
  EXPECT_EQ(out.str(), "\"ANNA\" " + std::to_string(row.Score) + " " + row.Code.Str() + " valid\n");

  // The same name and score again: a file of its own, the first one untouched.
  const std::vector<uint8_t> first = ReadBytes(named);
  const std::string second = WriteNewFile("replays", row.Code.Str(), {1, 2, 3});
  EXPECT_EQ(second, "replays/" + row.Code.Str() + "-2.wvr");
  EXPECT_EQ(ReadBytes(named), first);
  EXPECT_EQ(WriteNewFile("replays", row.Code.Str(), {4}), "replays/" + row.Code.Str() + "-3.wvr");

  // The recorded round, kept with the tests, tells when the rules changed without a new version.
  if (const char* record = std::getenv("WYNBALL_RECORD_GOLDEN"); record && *record)
    WriteBytes(fs::path(WYNBALL_TEST_DATA) / "round.wvr", ReadBytes(named));
}

// A recording kept with the tests, made by the round above: if it no longer verifies, a change
// altered how rounds end. Raise kRulesVersion and record it again (WYNBALL_RECORD_GOLDEN=1).
TEST(ReplayRules, TheKeptRecordingStillVerifies) {
  const TReplayReadResult read = ReadReplayFile(std::string(WYNBALL_TEST_DATA) + "/round.wvr");
  ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
  const TVerifyResult r = VerifyReplay(read.Replay);
  EXPECT_TRUE(r.Valid) << r.Differences << " (rules changed: raise kRulesVersion and record again)";
  EXPECT_GT(r.ReplayedScore, 0);
}

class DamagedReplay : public RecordedRound {
 protected:
  void SetUp() override {
    RecordedRound::SetUp();
    Play({"Short", 60, 11, 400, {{100, VK_F4}, {150, VK_F4}}});
    if (HasFatalFailure()) return;
    replay_ = *form_->LastReplay();
    file_ = EncodeReplay(replay_);
  }
  // The file with the payload changed and a correct checksum: only the replay itself can tell.
  std::vector<uint8_t> Doctored(const std::function<void(TReplay&)>& change) {
    TReplay r = replay_;
    change(r);
    return EncodeReplay(r);
  }
  int Verify(const std::vector<uint8_t>& bytes, std::string& line) {
    WriteBytes("x.wvr", bytes);
    std::ostringstream out, err;
    const int status = RunVerifyCli("x.wvr", out, err);
    line = out.str() + err.str();
    return status;
  }
  TReplay replay_;
  std::vector<uint8_t> file_;
};

TEST_F(DamagedReplay, EveryChangedByteIsRejected) {
  ASSERT_GT(file_.size(), kReplayHeaderBytes);
  // What a changed byte is taken for, by where it is; the checksum covers the header's numbers and
  // the payload, and a changed length of the packed data shows in the file's size.
  struct Range {
    size_t from, to;
    TReplayError error, orError;
  };
  const Range ranges[] = {
      {0, 8, TReplayError::NotAReplay, TReplayError::NotAReplay},
      {8, 10, TReplayError::OtherFormat, TReplayError::OtherFormat},
      {10, 16, TReplayError::Damaged, TReplayError::Damaged},
      {16, 20, TReplayError::CutShort, TReplayError::Damaged},
      {20, file_.size(), TReplayError::Damaged, TReplayError::Damaged},
  };
  for (const Range& range : ranges) {
    for (size_t i = range.from; i < range.to; ++i) {
      for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
        std::vector<uint8_t> bad = file_;
        bad[i] ^= flip;
        const TReplayReadResult r = DecodeReplay(bad.data(), bad.size());
        EXPECT_TRUE(r.Error == range.error || r.Error == range.orError) << "byte " << i << ": " << r.Message;
      }
    }
  }
}

TEST_F(DamagedReplay, DoctoredResultsVerifyAsInvalid) {
  struct Case {
    const char* name;
    std::function<void(TReplay&)> change;
    const char* says;
  };
  const int32_t score = replay_.FinalScore;
  auto row = [](TReplay& r, int32_t s, const std::string& code) {
    r.Row = TReplayRow{"ANNA", s, 46000, code};
  };
  std::string code;
  MakeScoreCode("ANNA", score + 50, code);
  const Case cases[] = {
      {"higher score", [&](TReplay& r) { r.FinalScore = score + 50; }, "Punkte aufgezeichnet"},
      {"row and code of a higher score", [&](TReplay& r) { r.FinalScore = score + 50; row(r, score + 50, code); },
       "Punkte aufgezeichnet"},
      {"code of another score", [&](TReplay& r) { row(r, score, code); }, "Code"},
      {"round cut off", [&](TReplay& r) { r.States.resize(r.States.size() - 1), r.Millis.resize(r.Millis.size() - 1); },
       "Runde endet nicht"},
      {"a frame more", [&](TReplay& r) { r.States.push_back(0), r.Millis.push_back(16); }, "Runde endet nach Bild"},
      {"more points at the start", [&](TReplay& r) { r.Start.Score = 30; }, "Startzustand"},
      {"flyer placed elsewhere", [&](TReplay& r) { r.Start.Flyer.X = 1900; }, "Startzustand"},
  };
  for (const Case& c : cases) {
    std::string line;
    EXPECT_EQ(Verify(Doctored(c.change), line), 1) << c.name << ": " << line;
    EXPECT_NE(line.find(" invalid: "), std::string::npos) << c.name << ": " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
}

TEST_F(DamagedReplay, UnreadableFilesGetOneLineAndStatusTwo) {
  // A file of other rules: its header names them and its checksum is right.
  std::vector<uint8_t> otherRules = file_;
  otherRules[10] = uint8_t(kRulesVersion + 1);
  const uLong crc = crc32(crc32(0L, otherRules.data(), 20), otherRules.data() + kReplayHeaderBytes,
                          uInt(otherRules.size() - kReplayHeaderBytes));
  for (int k = 0; k < 4; ++k) otherRules[size_t(20 + k)] = uint8_t(crc >> (8 * k));
  std::vector<uint8_t> headerChanged = file_;
  headerChanged[10] = uint8_t(kRulesVersion + 1);
  std::vector<uint8_t> otherFormat = file_;
  otherFormat[8] = 9;
  // A recording of the first format, which kept no times of the clock's ticks.
  std::vector<uint8_t> formatOne = file_;
  formatOne[8] = 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  const std::string text = "score.hsf";
  const Case cases[] = {
      {"empty", {}, "keine Wynball-Aufzeichnung"},
      {"some text", std::vector<uint8_t>(text.begin(), text.end()), "keine Wynball-Aufzeichnung"},
      {"header only", std::vector<uint8_t>(file_.begin(), file_.begin() + 20), "abgeschnitten"},
      {"cut short", std::vector<uint8_t>(file_.begin(), file_.end() - 5), "abgeschnitten"},
      {"trailing bytes", [&] { auto b = file_; b.push_back(0); return b; }(), "beschädigt"},
      {"other format", otherFormat, "Aufzeichnungsformat 9 kann dieses Programm nicht lesen"},
      {"format 1", formatOne, "Aufzeichnungsformat 1 ist veraltet"},
      {"other rules", otherRules, "anderen Spielregeln"},
      {"rules version changed", headerChanged, "Prüfsumme"},
  };
  for (const Case& c : cases) {
    std::string line;
    EXPECT_EQ(Verify(c.bytes, line), 2) << c.name << ": " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunVerifyCli("does-not-exist.wvr", out, err), 2);
  EXPECT_EQ(RunVerifyCli(".", out, err), 2);
  // A FIFO under the name is refused at once instead of waiting for a writer for ever.
  if (!test::kHasSpecialFiles) return;
  const std::string fifo = (fs::temp_directory_path() / ("wynball-fifo-" + std::to_string(::getpid()))).string();
  ASSERT_TRUE(test::MakeFifo(fifo));
  EXPECT_EQ(RunVerifyCli(fifo, out, err), 2);
  EXPECT_NE(err.str().find("ist keine Datei"), std::string::npos) << err.str();
  ::unlink(fifo.c_str());
}

// A two-minute round at 60 frames per second with a restless player and jittering frame times
// still fits in 16 KB.
TEST_F(RecordedRound, ATwoMinuteRoundFitsInSixteenKilobytes) {
  Play({"Short", 60, 2, 10, {}});
  if (HasFatalFailure()) return;
  TReplay r = *form_->LastReplay();
  r.States.clear();
  r.Millis.clear();
  r.Events.clear();
  std::mt19937 gen(7);
  uint64_t held = 0;
  for (int frame = 0; frame < 60 * 123; ++frame) {
    if (gen() % 8 == 0) held = gen() & 0x3F;  // directions, throw and broom change, every few frames
    if (frame % 60 == 0) {
      r.Events.push_back({uint32_t(frame), TReplayEventKind::Rate, int32_t(58 + gen() % 5)});
      r.Events.push_back({uint32_t(frame), TReplayEventKind::Tick, 0});
    }
    r.States.push_back(held);
    r.Millis.push_back(14 + gen() % 6);
  }
  const size_t size = EncodeReplay(r).size();
  RecordProperty("bytes", int(size));
  EXPECT_LE(size, 16u * 1024u);
}

}  // namespace
}  // namespace wv
