// The main window driven headless: a fake clock, injected key presses and held keys, no window
// and no sound device. Start-up, the menu's commands, rounds and their end, the toggles and the
// name entry, in the order the handlers run them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scorecode/scorecode.h"
#include "shell/form.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

// Fixture that runs each test in its own scratch folder as the working folder, where the game
// finds and writes its score table and music. Start builds the form with a clock read from now_
// and a keyboard read from held_, so tests steer time and held keys by setting fields.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = test::MakeScratchDir("wynball-shell");
    // The game's program folder is the working folder, so each test gets its own score table and
    // music file.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The form is destroyed first, while the scratch folder is still the working folder and still
    // exists.
    form.reset();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // A MIDI file beside the program, so the music opens.
  void WriteMusic() {
    std::ofstream f("wt.mid", std::ios::binary);
    const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    f.write(reinterpret_cast<const char*>(midi), sizeof midi);
  }
  void Start(bool music = true) {
    if (music) WriteMusic();
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    // The clock returns now_, so time moves only when a test changes it.
    o.clock = [this] { return now_; };
    // A fixed seed makes each round's random choices repeat from run to run.
    o.seeded = true;
    o.seed = 1234;
    o.webPage = "file:///nowhere/index.html";
    form = std::make_unique<TForm1>(o);
    // Each keyboard poll marks every key in held_ as down, so a test holds a key by adding it and
    // releases it by clearing the set.
    form->DXInput.KeyboardSource = [this](TKeyFlags& k) {
      for (int vk : held_) k[size_t(vk)] = true;
    };
    // Load runs start-up; the state stays gsStartup until the first frame.
    form->Load();
  }
  // One pass of the frame loop, as the display timer would run it.
  void Frame() { form->DXTimerTimer(1); }
  // A key-down event, apart from the held keys the frame reads.
  void Key(uint16_t vk) { form->FormKeyDown(vk); }
  void Type(const std::string& s) {
    for (char c : s) Key(uint16_t(c));
  }
  // Start-up frame, then a new round from the menu's first entry.
  void StartRound() {
    Frame();
    // Selecting the entry directly skips the menu's arrow keys and their sounds.
    form->GameMenue->Selected = 1;
    Key(VK_RETURN);
  }

  // How often each sound was asked for since the last call.
  std::map<std::string, uint64_t> Sounds() {
    // Each count is the rise of a wave's PlayRequests since the value kept in seen_. Sounds with
    // no new requests are left out, so a silent step compares equal to an empty map.
    std::map<std::string, uint64_t> played;
    for (int i = 0; i < form->DXWaveList.Count(); ++i) {
      TWaveCollectionItem& w = form->DXWaveList.Item(i);
      if (const uint64_t n = w.PlayRequests() - seen_[w.Name()]) played[w.Name()] = n;
      seen_[w.Name()] = w.PlayRequests();
    }
    return played;
  }
  using Played = std::map<std::string, uint64_t>;

  // Reset in TearDown, and by tests that build more than one form.
  std::unique_ptr<TForm1> form;
  // The PlayRequests seen at the last call of Sounds, by sound name.
  std::map<std::string, uint64_t> seen_;
  uint32_t now_ = 10000;
  // Keys reported as down on every keyboard poll.
  std::set<int> held_;
  fs::path old_, dir_;
};

// Start-up waits for a frame; one idle call then shows the menu and stops the frame timer, so
// later idle calls draw nothing even as time passes.
TEST_F(Shell, StartUpShowsTheMenuAfterOneFrameAndStops) {
  Start();
  EXPECT_EQ(form->GameState, gsStartup);
  EXPECT_TRUE(form->MusicOn);
  EXPECT_FALSE(form->ShowFps);
  EXPECT_FALSE(form->Paused);
  EXPECT_TRUE(fs::exists("score.hsf")) << "a missing table is created at start-up";
  EXPECT_EQ(fs::file_size("score.hsf"), 5280u);
  EXPECT_EQ(form->ProgramDir, fs::current_path().string() + "/");
  EXPECT_TRUE(form->DXTimer.Enabled());
  form->DXTimer.Idle();
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_FALSE(form->DXTimer.Enabled()) << "no further frames until a menu choice";
  EXPECT_EQ(form->DXDraw.FlipCount(), 2u) << "the menu's own flip and the frame's";
  EXPECT_EQ(form->DXDraw.Canvas().FontName, "arial");
  EXPECT_TRUE(form->DXDraw.Canvas().BrushClear);
  // A second passes, yet with the frame timer stopped there is no further flip.
  now_ += 1000;
  form->DXTimer.Idle();
  EXPECT_EQ(form->DXDraw.FlipCount(), 2u);
}

TEST_F(Shell, MissingMusicLeavesMusicOffAndRoundsStillWork) {
  Start(false);
  EXPECT_FALSE(form->MusicOn);
  EXPECT_FALSE(form->MediaPlayer1.IsOpen());
  StartRound();
  EXPECT_EQ(form->GameState, gsPlaying);
  Key(VK_F2);
  EXPECT_TRUE(form->MusicOn) << "the toggle still works";
  // Music is switched on, but no file was opened, so nothing plays.
  EXPECT_FALSE(form->MediaPlayer1.Playing());
  held_ = {VK_ESCAPE};
  Frame();
  EXPECT_EQ(form->GameState, gsMenu);
}

TEST_F(Shell, DownThenEscSavesAndQuits) {
  Start();
  Frame();
  // Removing the table shows that quitting writes it again.
  fs::remove("score.hsf");
  Key(VK_DOWN);
  EXPECT_EQ(form->GameMenue->Selected, 2);
  EXPECT_FALSE(form->Terminated());
  Key(VK_ESCAPE);
  EXPECT_TRUE(form->Terminated());
  EXPECT_FALSE(form->DXDraw.Initialized());
  EXPECT_EQ(fs::file_size("score.hsf"), 5280u);
}

TEST_F(Shell, MenuChoicesEnterTheirStates) {
  struct Case { int entry; uint8_t state; bool timer; int interval; bool terminated; };
  // The credits run the frame timer at interval 40; the web-page entry stops the timer; entry 5
  // quits and leaves the state at the menu.
  const Case cases[] = {
      {1, gsPlaying, true, 0, false},  {2, gsHighscore, true, 0, false},
      {3, gsCredits, true, 40, false}, {4, gsMinimized, false, 0, false},
      {5, gsMenu, false, 0, true},
  };
  for (const Case& c : cases) {
    Start();
    Frame();
    form->GameMenue->Selected = uint8_t(c.entry);
    Key(VK_RETURN);
    EXPECT_EQ(form->GameState, c.state) << "entry " << c.entry;
    EXPECT_EQ(form->DXTimer.Enabled(), c.timer) << "entry " << c.entry;
    EXPECT_EQ(form->DXTimer.Interval(), c.interval) << "entry " << c.entry;
    EXPECT_EQ(form->Terminated(), c.terminated) << "entry " << c.entry;
    // A fresh form for each entry, since some entries close the game or minimise it.
    form.reset();
  }
}

TEST_F(Shell, NewRoundSetsTheRoundUp) {
  Start();
  StartRound();
  EXPECT_EQ(form->Clock, 120);
  EXPECT_EQ(form->Score, 0);
  EXPECT_EQ(form->SecondsPlayed, 0);
  EXPECT_EQ(form->Timer.Interval(), 1000);
  EXPECT_TRUE(form->MediaPlayer1.Playing());
  EXPECT_EQ(form->DXDraw.Canvas().FontColor, (TColor{255, 188, 64}));
  EXPECT_EQ(form->GameFlyer->X, 2000.0);
}

TEST_F(Shell, ClockRunsDownAndTheRoundEndsAtMinusThree) {
  Start();
  StartRound();
  // Every ball is zeroed, then parked at (10, 1900) with a tiny top speed, so nothing happens in
  // play while the clock runs.
  form->GameBalls->Balls = {};  // keep every ball far away and still
  for (auto& b : form->GameBalls->Balls) b.X = 10, b.Y = 1900, b.MaxSpeed = 0.001;
  // 122 ticks from 120 bring the clock to -2.
  for (int i = 0; i < 122; ++i) form->TimerTimer();
  EXPECT_EQ(form->Clock, -2);
  // At -2 a frame still plays on; only -3 ends the round.
  Frame();
  EXPECT_EQ(form->GameState, gsPlaying);
  form->TimerTimer();
  EXPECT_EQ(form->Clock, -3);
  form->TimerTimer();
  EXPECT_EQ(form->Clock, -3) << "the clock stops at -3";
  // The round ends in the frame, not in the tick that reached -3.
  Frame();
  EXPECT_EQ(form->GameState, gsMenu) << "score 0 does not enter the table";
  EXPECT_FALSE(form->MediaPlayer1.Playing());
}

// Outside a round the one-second tick changes neither the clock nor the seconds played.
TEST_F(Shell, ClockTicksOnlyWhilePlaying) {
  Start();
  Frame();
  form->TimerTimer();
  EXPECT_EQ(form->Clock, 0);
  EXPECT_EQ(form->SecondsPlayed, 0);
}

TEST_F(Shell, EscHeldEndsTheRoundAlsoWhilePaused) {
  Start();
  StartRound();
  Key(VK_F4);
  EXPECT_TRUE(form->Paused);
  EXPECT_FALSE(form->Timer.Enabled());
  Frame();
  held_ = {VK_ESCAPE};
  Frame();
  EXPECT_EQ(form->GameState, gsMenu);
  held_.clear();
  // The next round starts paused, with the clock stopped.
  form->DXTimer.SetEnabled(false);
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsPlaying);
  EXPECT_TRUE(form->Paused);
  EXPECT_FALSE(form->Timer.Enabled());
  // The flyer's position is taken before five frames with Right held; paused frames must leave it
  // unchanged.
  const double x = form->GameFlyer->X;
  held_ = {VK_RIGHT};
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(form->GameFlyer->X, x) << "frozen while paused";
  Key(VK_F4);
  EXPECT_FALSE(form->Paused);
  EXPECT_TRUE(form->Timer.Enabled());
}

TEST_F(Shell, TogglesSurviveTheEndOfARound) {
  Start();
  StartRound();
  Key(VK_F2);
  Key(VK_F3);
  EXPECT_FALSE(form->MusicOn);
  EXPECT_FALSE(form->MediaPlayer1.Playing());
  EXPECT_TRUE(form->ShowFps);
  held_ = {VK_ESCAPE};
  Frame();
  held_.clear();
  // The menu is still on the first entry, so Enter starts a new round.
  Key(VK_RETURN);
  EXPECT_FALSE(form->MusicOn);
  EXPECT_TRUE(form->ShowFps);
  EXPECT_FALSE(form->MediaPlayer1.Playing()) << "music off: a new round stays silent";
  Key(VK_F2);
  EXPECT_TRUE(form->MusicOn);
  EXPECT_TRUE(form->MediaPlayer1.Playing());
}

TEST_F(Shell, AQualifyingRoundOpensNameEntry) {
  Start();
  StartRound();
  form->Score = 42;
  held_ = {VK_ESCAPE};
  Frame();
  held_.clear();
  ASSERT_EQ(form->GameState, gsHighscore);
  // EditRow counts from 1, so row 1 is Entries[0]; after the name is confirmed it is 0.
  EXPECT_EQ(form->GameHighscore->EditRow, 1);
  EXPECT_EQ(form->DXDraw.Canvas().FontColor, (TColor{72, 164, 255}));
  Key(VK_ESCAPE);
  EXPECT_EQ(form->GameState, gsHighscore) << "Esc is ignored while typing";
  // The digit is dropped, so four keys leave three letters, which Enter does not accept.
  Type("AB1C");
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsHighscore) << "three letters cannot be confirmed";
  // With ABC already typed, D to P make sixteen letters; Q to V are dropped.
  Type("DEFGHIJKLMNOPQRSTUV");
  const THighscoreEntry& row = form->GameHighscore->Entries[0];
  EXPECT_EQ(row.Name.Str(), "ABCDEFGHIJKLMNOP") << "sixteen letters at most, no digits";
  // Backspace removes the P and the space takes its place, so a space counts as a name character.
  Key(VK_BACK);
  Key(' ');
  EXPECT_EQ(row.Name.Str(), "ABCDEFGHIJKLMNO ");
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_EQ(form->GameHighscore->EditRow, 0);
  // Confirming the row gives it a sixteen-character code.
  EXPECT_EQ(row.Code.Str().size(), 16u);
  // The confirmed row is on disk at once.
  THighscore saved;
  // A separate table object loads the file, so the checks read the disk, not the form.
  saved.Load();
  EXPECT_EQ(saved.Entries[0].Name.Str(), "ABCDEFGHIJKLMNO ");
  EXPECT_EQ(saved.Entries[0].Score, 42);
  EXPECT_EQ(saved.Entries[0].Code.Str(), row.Code.Str());
}

TEST_F(Shell, HighscoreViewAndCreditsReturnWithEsc) {
  Start();
  Frame();
  form->GameMenue->Selected = 2;
  Key(VK_RETURN);
  // The table view sets the Timer to 100, unlike the 1000 of a round.
  EXPECT_EQ(form->Timer.Interval(), 100);
  Frame();
  Key('A');
  EXPECT_EQ(form->GameState, gsHighscore);
  Key(VK_ESCAPE);
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_FALSE(form->Terminated()) << "the Esc that leaves the view does not quit";

  form->GameMenue->Selected = 3;
  Key(VK_RETURN);
  // Three frames move CreditsFrame from 0 to 3.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(form->CreditsFrame, 3);
  // Enter does nothing in the credits; only Esc leaves them.
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsCredits);
  Key(VK_ESCAPE);
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_FALSE(form->Terminated());
  form->GameMenue->Selected = 3;
  Key(VK_RETURN);
  EXPECT_EQ(form->CreditsFrame, 0) << "the credits start over";
}

TEST_F(Shell, WebPageMinimizesAndTheMenuReturnsOnRestore) {
  Start();
  Frame();
  form->GameMenue->Selected = 4;
  // The menu is drawn with entry 4 selected, to keep the picture the game should show again on
  // restore.
  form->GameMenue->Draw(form->DXDraw, form->DXImageList);
  const std::vector<uint8_t> menu = form->DXDraw.ScreenRgb();
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsMinimized);
  EXPECT_FALSE(form->DXDraw.Initialized());
  EXPECT_EQ(form->LastOpenedUrl, "file:///nowhere/index.html");
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsMinimized) << "keys do nothing while minimized";
  const uint64_t flips = form->DXDraw.FlipCount();
  // FormResize stands for the window coming back: it sets the display up again and draws the menu.
  form->FormResize();
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_TRUE(form->DXDraw.Initialized());
  EXPECT_GT(form->DXDraw.FlipCount(), flips);
  EXPECT_TRUE(form->DXDraw.Canvas().BrushClear);
  EXPECT_EQ(form->DXDraw.Canvas().FontName, "arial") << "the canvas keeps its font";
  EXPECT_TRUE(form->DXDraw.ScreenRgb() == menu) << "the menu looks exactly as before";
  // A second resize while in the menu changes nothing.
  form->FormResize();
  EXPECT_EQ(form->GameState, gsMenu);
}

TEST_F(Shell, WithoutABrowserTheMenuStaysAndSaysSo) {
  std::vector<std::string> asked;
  bool browser = false;
  WriteMusic();
  TFormOptions o;
  o.headless = true;
  o.sound = false;
  o.clock = [this] { return now_; };
  o.webPage = "file:///nowhere/index.html";
  // The hook records every URL and returns browser, which the test turns to true later.
  o.openUrl = [&](const std::string& url) {
    asked.push_back(url);
    return browser;
  };
  form = std::make_unique<TForm1>(o);
  form->Load();
  Frame();
  form->GameMenue->Selected = 4;
  form->GameMenue->Draw(form->DXDraw, form->DXImageList);
  const std::vector<uint8_t> menu = form->DXDraw.ScreenRgb();
  // With the hook returning false, the game stays in the menu and shows kNoBrowserNotice.
  Key(VK_RETURN);
  EXPECT_EQ(asked, std::vector<std::string>{"file:///nowhere/index.html"});
  EXPECT_EQ(form->GameState, gsMenu) << "not minimised";
  EXPECT_TRUE(form->DXDraw.Initialized());
  EXPECT_EQ(form->GameMenue->Notice, TForm1::kNoBrowserNotice);
  EXPECT_FALSE(form->DXDraw.ScreenRgb() == menu) << "the description line says so";
  Key(VK_UP);
  Key(VK_DOWN);
  EXPECT_EQ(form->GameMenue->Notice, "");
  EXPECT_TRUE(form->DXDraw.ScreenRgb() == menu) << "the next key brings the description back";
  // Now the hook reports success, so the same entry minimises the game.
  browser = true;
  Key(VK_RETURN);
  EXPECT_EQ(form->GameState, gsMinimized);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Shell, LeavingTheWindowPausesARoundAsF4Does) {
  Start();
  Frame();
  form->FormDeactivate();
  EXPECT_EQ(form->GameState, gsMenu);
  EXPECT_FALSE(form->Paused) << "nothing to pause in the menu";
  form->GameMenue->Selected = 1;
  Key(VK_RETURN);
  Frame();
  form->FormDeactivate();
  EXPECT_TRUE(form->Paused);
  EXPECT_FALSE(form->Timer.Enabled()) << "the clock stops";
  form->FormDeactivate();
  EXPECT_TRUE(form->Paused) << "leaving again keeps the pause";
  // Five seconds pass while paused, yet polling the stopped timer leaves the clock at 120.
  now_ += 5000;
  form->Timer.Poll();
  EXPECT_EQ(form->Clock, 120);
  Key(VK_F4);
  EXPECT_FALSE(form->Paused) << "F4 resumes";
  EXPECT_TRUE(form->Timer.Enabled());
  held_ = {VK_ESCAPE};
  Frame();
  ASSERT_NE(form->LastReplay(), nullptr);
  int pauses = 0;
  // Two F4 events are expected: the first time the window is left counts as an F4, the real F4 as
  // the second; leaving again while paused adds none.
  for (const TReplayEvent& e : form->LastReplay()->Events)
    pauses += e.Kind == TReplayEventKind::Key && e.Value == VK_F4;
  EXPECT_EQ(pauses, 2) << "the recording has the pause and its end";
}

TEST_F(Shell, ClosingTheWindowSavesTheTable) {
  Start();
  Frame();
  fs::remove("score.hsf");
  form->FormCloseRequested();
  EXPECT_TRUE(form->Terminated());
  EXPECT_EQ(fs::file_size("score.hsf"), 5280u);
}

// A result is on disk the moment it enters the table; closing during name entry finishes the
// row as Enter would, so the file never holds a row the game could not have made.
TEST_F(Shell, AResultIsOnDiskAtOnceAndAClosedNameEntryIsFinished) {
  struct Case { const char* typed; const char* saved; };
  // An empty name is saved as LEER, two letters are padded with spaces to four, and five letters
  // are kept as typed.
  const Case cases[] = {{"", "LEER"}, {"AB", "AB  "}, {"ABCDE", "ABCDE"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    fs::remove("score.hsf");
    Start();
    StartRound();
    form->Score = 42;
    held_ = {VK_ESCAPE};
    Frame();
    held_.clear();
    ASSERT_EQ(form->GameHighscore->EditRow, 1);
    std::string code;
    // The code the row must hold while its name is still LEER, made by the same function the game
    // uses.
    MakeScoreCode("LEER", 42, code);
    THighscore onDisk;
    onDisk.Load();
    EXPECT_EQ(onDisk.Entries[0].Score, 42);
    EXPECT_EQ(onDisk.Entries[0].Name.Str(), "LEER");
    EXPECT_EQ(onDisk.Entries[0].Code.Str(), code);
    Type(k.typed);
    form->FormCloseRequested();
    EXPECT_TRUE(form->Terminated());
    THighscore closed;
    closed.Load();
    code.clear();
    MakeScoreCode(k.saved, 42, code);
    EXPECT_EQ(closed.Entries[0].Name.Str(), k.saved);
    EXPECT_EQ(closed.Entries[0].Code.Str(), code);
    form.reset();
  }
}

TEST_F(Shell, AnUnwritableTableIsReportedAndStartUpCompletes) {
  fs::create_directory("score.hsf");  // neither a file to open nor one to create
  Start();
  EXPECT_EQ(form->GameState, gsStartup);
  EXPECT_TRUE(form->MusicOn) << "start-up went on past the table";
  Frame();
  Key(VK_ESCAPE);
  EXPECT_TRUE(form->Terminated()) << "quitting still closes the window";
}

// The state-and-key table: what each key press does in each state, with its sound.
TEST_F(Shell, KeyPressesByStateWithTheirSounds) {
  Start();
  Frame();
  // Drops the sounds of start-up, so each step sees only what its own key asked for.
  Sounds();
  struct Step { uint16_t key; uint8_t state; Played sounds; };
  // In the menu even Q and F2 click; Enter and Esc between screens play enter; keys inside the
  // table and the credits are silent.
  const Step steps[] = {
      {VK_DOWN, gsMenu, {{"klick", 1}}},
      {VK_UP, gsMenu, {{"klick", 1}}},
      {'Q', gsMenu, {{"klick", 1}}},
      {VK_F2, gsMenu, {{"klick", 1}}},
      {VK_DOWN, gsMenu, {{"klick", 1}}},
      {VK_RETURN, gsHighscore, {{"enter", 1}}},   // entry 2: the table
      {'A', gsHighscore, {}},
      {VK_ESCAPE, gsMenu, {{"enter", 1}}},
      {VK_DOWN, gsMenu, {{"klick", 1}}},
      {VK_RETURN, gsCredits, {{"enter", 1}}},     // entry 3: the credits
      {VK_RETURN, gsCredits, {}},
      {VK_ESCAPE, gsMenu, {{"enter", 1}}},
      {VK_UP, gsMenu, {{"klick", 1}}},
      {VK_UP, gsMenu, {{"klick", 1}}},
      {VK_RETURN, gsPlaying, {{"enter", 1}}},     // entry 1: a round
      {VK_F3, gsPlaying, {}},
      {VK_ESCAPE, gsPlaying, {}},                 // a round ends by the held key, not the press
  };
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(form->GameState, s.state) << "key " << s.key;
    EXPECT_EQ(Sounds(), s.sounds) << "key " << s.key;
  }
  EXPECT_TRUE(form->ShowFps);
}

// Auto-repeat of a held key: arrows move the menu, letters, space and backspace type a name;
// a held Esc or Enter counts once, so it never runs on into the next screen or quits.
TEST_F(Shell, HeldKeysRepeatOnlyWhereHoldingShould) {
  Start();
  Frame();
  Sounds();
  struct Step { uint16_t key; bool repeated; uint8_t state; int selected; const char* name; Played sounds; };
  // Sends each key with its repeat flag and checks the state, the menu entry, the first table name
  // and the new sounds; a selected of 0 or an empty name skips that check.
  auto check = [&](const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      form->FormKeyDown(s.key, s.repeated);
      const std::string what = "key " + std::to_string(s.key) + (s.repeated ? " repeated" : "");
      EXPECT_EQ(form->GameState, s.state) << what;
      EXPECT_FALSE(form->Terminated()) << what;
      if (s.selected) {
        EXPECT_EQ(form->GameMenue->Selected, s.selected) << what;
      }
      if (*s.name) {
        EXPECT_EQ(form->GameHighscore->Entries[0].Name.Str(), s.name) << what;
      }
      EXPECT_EQ(Sounds(), s.sounds) << what;
    }
  };
  check({
      {VK_DOWN, false, gsMenu, 2, "", {{"klick", 1}}},
      {VK_DOWN, true, gsMenu, 3, "", {{"klick", 1}}},
      {VK_UP, true, gsMenu, 2, "", {{"klick", 1}}},
      {VK_ESCAPE, true, gsMenu, 2, "", {}},
      {VK_RETURN, true, gsMenu, 2, "", {}},
      {'Q', true, gsMenu, 2, "", {}},
      {VK_DOWN, false, gsMenu, 3, "", {{"klick", 1}}},
      {VK_RETURN, false, gsCredits, 3, "", {{"enter", 1}}},
      {VK_RETURN, true, gsCredits, 3, "", {}},
      {VK_ESCAPE, false, gsMenu, 3, "", {{"enter", 1}}},
      {VK_ESCAPE, true, gsMenu, 3, "", {}},
      {VK_UP, false, gsMenu, 2, "", {{"klick", 1}}},
      {VK_UP, true, gsMenu, 1, "", {{"klick", 1}}},
      {VK_RETURN, false, gsPlaying, 1, "", {{"enter", 1}}},
      {VK_F4, true, gsPlaying, 1, "", {}},
  });
  EXPECT_FALSE(form->Paused) << "a held F4 toggles once";
  // A held Esc ends the round into the menu; its repeats go no further.
  held_ = {VK_ESCAPE};
  Frame();
  // Repeats of the Esc that ended the round neither quit nor open anything.
  check({{VK_ESCAPE, true, gsMenu, 1, "", {}}, {VK_ESCAPE, true, gsMenu, 1, "", {}}});
  // A result for the table: the name is typed with held keys.
  held_.clear();
  // Enter starts a new round from entry 1, and 9 points qualify for the table's first row.
  Key(VK_RETURN);
  form->Score = 9;
  held_ = {VK_ESCAPE};
  Frame();
  held_.clear();
  // Drops the sounds of the round's start and end.
  Sounds();
  ASSERT_EQ(form->GameHighscore->EditRow, 1);
  // In name entry, repeated letters, backspace and space all type; a repeated Enter is ignored, a
  // fresh Enter confirms, and its repeat in the menu starts no round.
  check({
      {VK_ESCAPE, true, gsHighscore, 0, "", {}},
      {'A', false, gsHighscore, 0, "A", {}},
      {'A', true, gsHighscore, 0, "AA", {}},
      {'A', true, gsHighscore, 0, "AAA", {}},
      {VK_BACK, true, gsHighscore, 0, "AA", {}},
      {VK_SPACE, true, gsHighscore, 0, "AA ", {}},
      {'B', true, gsHighscore, 0, "AA B", {}},
      {VK_RETURN, true, gsHighscore, 0, "AA B", {}},
      {VK_RETURN, false, gsMenu, 0, "AA B", {{"enter", 1}}},
      {VK_RETURN, true, gsMenu, 1, "AA B", {}},
      {VK_ESCAPE, true, gsMenu, 1, "AA B", {}},
  });
}

// The Enter that starts a round is still down in the round's first frames: it is no broom change.
TEST_F(Shell, TheEnterThatStartsARoundIsNoBroomChange) {
  Start();
  Frame();
  // Enter is pressed and then stays held through the round's first five frames, as a real key
  // would.
  held_ = {VK_RETURN};
  Key(VK_RETURN);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(form->GameBroomchange->BoardTime, 0);
  // One frame with Enter released, then Enter held again, makes a fresh press, and that press
  // starts a broom change.
  held_.clear();
  Frame();
  held_ = {VK_RETURN};
  Frame();
  EXPECT_GT(form->GameBroomchange->BoardTime, 0) << "a new press of Enter changes the broom";
}

TEST_F(Shell, ClockTicksSoundBelowElevenAndAHighscoreHasItsFanfare) {
  Start();
  StartRound();
  Sounds();
  // From 12, the first tick reaches 11 in silence and the second reaches 10 with a tick.
  form->Clock = 12;
  form->TimerTimer();
  EXPECT_EQ(Sounds(), Played{});
  form->TimerTimer();
  EXPECT_EQ(Sounds(), (Played{{"clock_tick", 1}}));
  // 7 points qualify, so ending the round plays the fanfare and opens the table.
  form->Score = 7;
  held_ = {VK_ESCAPE};
  Frame();
  EXPECT_EQ(Sounds(), (Played{{"highscore", 1}}));
  EXPECT_EQ(form->GameState, gsHighscore);
}

TEST_F(Shell, BroomSequenceFromStartUpAndAcrossRounds) {
  Start();
  StartRound();
  form->GameFlyer->Reset();
  // Holds X for one frame, releases it, waits 25 frames and returns the broom index.
  auto press = [&] {
    held_ = {'X'};
    Frame();
    held_.clear();
    for (int i = 0; i < 25; ++i) Frame();  // past the cooldown
    return int(form->GameFlyer->Broom.Index);
  };
  // The Enter that started the round is no longer held.
  EXPECT_EQ(press(), 0) << "the first press after start-up chooses broom 0";
  EXPECT_EQ(press(), 1);
  held_ = {VK_ESCAPE};
  Frame();
  held_.clear();
  Key(VK_RETURN);
  EXPECT_EQ(form->GameFlyer->Broom.Index, 0) << "a round starts on broom 0";
  EXPECT_EQ(press(), 2) << "and goes on from the broom chosen last";
  EXPECT_EQ(press(), 0);
}

}  // namespace
}  // namespace wv
