// The main window: owns the media components and the game objects, holds the game state, and
// runs the frame, the game clock and the key commands.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/settings.h"
#include "halloffame/link.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "media/input.h"
#include "media/sound.h"
#include "media/timer.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/highscore.h"
#include "objects/sparks.h"
#include "common/files.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "shell/help.h"
#include "shell/menu.h"
#include "rules/round.h"

namespace wv {

enum : uint8_t {
  gsMenu = 0,
  gsHighscore = 1,
  gsPlaying = 2,
  gsMinimized = 3,
  gsCredits = 4,
  gsStartup = 5,
  gsHelp = 6,  // the help screen with the controls and the settings
};

struct TFormOptions {
  bool headless = false;        // no window: the back surface alone (tests, tools)
  bool sound = true;            // open the sound device
  TMillisecondClock clock;      // the millisecond clock; the system's when empty
  bool seeded = false;          // seed the random source with seed instead of the clock
  uint32_t seed = 0;
  std::string webPage;          // the game's web page; found beside the program when empty
  bool loadHighscore = true;    // false: the table file is neither read nor written (watching a replay)
  // Hands the web page to the desktop's browser; true when one took it. Empty: the desktop's
  // own (a headless form opens nothing and takes it as opened).
  std::function<bool(const std::string& url)> openUrl;
  std::string settingsFile;     // the player's settings file; none when empty (tests, tools)
  std::string hallOfFame;       // the hall-of-fame server's address; empty: none, the game plays offline
  halloffame::TTransport hallOfFameTransport;  // its HTTP; libcurl when empty (tests give their own)
};

class TForm1 {
 public:
  explicit TForm1(TFormOptions options = {});
  ~TForm1();

  // Loads the window: opens the display (raises EDirectDrawError), the sound device and the
  // input, loads the pictures and sounds, then runs FormCreate.
  void Load();
  // Runs the message loop until the window closes.
  void Run();

  // The handlers.
  void FormCreate();
  void DXTimerTimer(int lagCount);
  void TimerTimer();
  // repeated: the key's auto-repeat while it is held.
  void FormKeyDown(uint16_t key, bool repeated = false);
  void FormResize();
  // The window lost the focus or was minimised: a round pauses as F4 pauses it.
  void FormDeactivate();
  void FormDestroy();
  // The window is closed other than through the menu (close button, SIGINT, SIGTERM): the
  // table is saved so that no result is lost.
  void FormCloseRequested();

  // A round's frame with the given held states and measured frame rate: the simulation, then its
  // sounds and, when draw is set, the picture. Ends the round when it is over.
  void PlayingFrame(const TDXInputStates& states, int32_t rate, bool draw = true);
  // A tick of the game clock during a round, heard below 11 seconds.
  void ClockTick();
  // A key command during a round (F2 music, F3 frame-rate text, F4 pause).
  void RoundKey(uint16_t key);
  TRoundRefs RoundRefs();

  // Recorded rounds: the round played last (null before the first round ended), and the folder
  // beside the highscore file its files go to.
  const TReplay* LastReplay() const { return lastReplay_.get(); }
  std::string ReplayDir() const;
  // Plays a recorded round instead of the player's (after Load): at its recorded pace, with its
  // pictures, sounds and music; Esc stops it; the window closes two seconds after its end.
  void StartReplay(const TReplay& replay);
  bool ReplayFinished() const { return replayDone_; }

  // Closes the main window: the message loop ends.
  void Close() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Components, in form order.
  TDXDraw DXDraw;
  TMediaPlayer MediaPlayer1;
  TDXImageList DXImageList;
  TDXTimer DXTimer;
  TDXInput DXInput;
  TTimer Timer;
  TDXWaveList DXWaveList;
  TDXSound DXSound;

  // Global state.
  uint8_t GameState = 0;
  int32_t Clock = 0;
  int32_t Score = 0;
  int32_t SecondsPlayed = 0;
  int32_t CreditsFrame = 0;
  bool MusicOn = false;
  bool ShowFps = false;
  bool Paused = false;
  std::string ProgramDir;

  std::unique_ptr<Tmenue> GameMenue;
  std::unique_ptr<TFlyer> GameFlyer;
  std::unique_ptr<TSparks> GameSparks;
  std::unique_ptr<TBalls> GameBalls;
  std::unique_ptr<THighscore> GameHighscore;
  std::unique_ptr<TBroomchange> GameBroomchange;

  // The notices the player gets in the window (Windows-1252).
  static constexpr const char* kNoBrowserNotice = "Kein Browser gefunden: installiere einen f\xFCr die Website";
  static constexpr const char* kTableInMemoryNotice = "Achtung: Die Highscore-Tabelle wird nicht gespeichert";

  // A pad's button as the key command it stands for where no screen of its own takes it (the
  // name entry, Back in the menu and the help screen handle their buttons themselves): in a
  // round Start is F4 and Back is Esc; in the menu the d-pad moves the selection, the south
  // button or Start opens the entry and the north button opens the help; on the highscore view
  // and the credits Back or the east button leave. 0 for none.
  static uint16_t PadCommandKey(TPadButton button, uint8_t gameState);
  // A pad's button pressed (repeated: a held direction's repeat).
  void FormPadButton(TPadButton button, bool repeated = false);
  // The letter the pad's up and down choose during the name entry (a capital or a space).
  char PadLetter() const { return padLetter_; }
  // The menu asks before a pad's Back quits: true while the second Back would quit.
  bool QuitAsked() const { return quitAsked_; }
  // The help screen with the controls table and the settings (for tests).
  const THelpScreen& HelpScreen() const { return help_; }

  // The player's settings as they are now (window, scaling, volumes).
  TSettings CurrentSettings() const;
  // A settings key in the menu: F5 / F6 music softer / louder, F7 / F8 effects softer / louder,
  // F9 the picture's scaling. Changes it, shows it in the description line and saves the
  // settings; false for any other key.
  bool MenuSettingKey(uint16_t key);
  // Writes the settings file when the settings differ from the file's (a failure is reported
  // once a game). A file the game could not read at start is never written.
  void SaveSettingsFile();

  // Where the game's web page was handed to the desktop last (for tests).
  std::string LastOpenedUrl;

  // The hall of fame, when a server is set: sessions for ranked rounds, uploads of results.
  std::unique_ptr<halloffame::TLink> HallOfFame;

 private:
  void EndRound();
  // The pad's buttons where a screen takes them itself.
  void PadNameEntry(TPadButton button, bool repeated);
  void PadBackInMenu();
  // The help screen: opened from the menu, its keys, drawn anew after each.
  void OpenHelp();
  void HelpKey(uint16_t key);
  void DrawHelp();
  // Changes one setting by a step (-1 or +1): the volumes by 10, the picture's scaling and the
  // window mode to the other one. Returns the text that tells the new value.
  std::string ChangeSetting(int setting, int step);
  // The help screen's value column for the settings as they are now.
  void FillHelpValues();
  // What the picture's scaling is called on the screen.
  std::string ScalingText() const;
  // The hint under the table during the name entry, and the letter the pad would add.
  void DrawNameEntryHint();
  // Makes the recordings' folder; false when it cannot be made (reported once per game, and not
  // at all when the data folder itself was already reported).
  bool MakeReplayDir(const std::string& dir);
  // With WYNBALL_TRACE set, each change of the game state is written to stderr (for the
  // end-to-end tests, which watch the real program from outside).
  void TraceState();
  void PlaySound(const char* name);
  void SaveHighscore();
  bool OpenWebPage();
  std::string WebPageUrl() const;

  void RecordFrame(const TDXInputStates& states, int32_t rate);
  void WriteLastReplay();
  void WriteResultReplay(const THighscoreEntry& row);
  // Sends the recording of the result just named to the hall of fame.
  void SubmitResult();
  // The hall of fame's line under the table of the highscore view.
  void DrawHallOfFameStatus();
  // Runs the recording's frames due by now; true when one was drawn.
  bool ReplayFrames();

  TFormOptions options_;
  TMillisecondClock clock_;
  std::unique_ptr<TReplay> recording_;   // the round being played
  std::unique_ptr<TReplay> lastReplay_;  // the round played last
  bool lastReplayInTable_ = false;       // its result entered the table; its row's name is awaited
  std::string lastResultFile_;           // where the recording of the result named last was written
  bool replayWriteWarned_ = false;
  TSettings settings_;          // scaling and volumes as the player set them
  TSettings savedSettings_;     // as the settings file has them
  bool settingsWarned_ = false;
  bool settingsMayWrite_ = true;  // false: the file could not be read at start and is left alone
  char padLetter_ = 'A';
  bool padUsed_ = false;  // a pad's button was pressed in this game
  bool quitAsked_ = false;
  THelpScreen help_;
  std::unique_ptr<TReplay> tape_;        // the recording being watched
  std::unique_ptr<TReplayCursor> cursor_;
  std::optional<TReplayCursor::TItem> nextItem_;
  uint32_t replayStart_ = 0, replayDue_ = 0, replayEndAt_ = 0;
  bool replayDone_ = false;
  bool terminated_ = false;
  bool destroyed_ = false;
  bool tableInMemoryOnly_ = false;  // the data folder could not be made: the table is not saved
  bool trace_ = false;
  int tracedState_ = -1;
  int tracedFps_ = -1;
  int tracedBroom_ = -1;
  int32_t tracedClock_ = INT32_MIN;
  bool tracedPaused_ = false;
};

}  // namespace wv
