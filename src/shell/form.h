// The main window: owns the media components and the game objects, holds the game state, and
// runs the frame, the game clock and the key commands.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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
#include "shell/menu.h"

namespace wv {

enum : uint8_t {
  gsMenu = 0,
  gsHighscore = 1,
  gsPlaying = 2,
  gsMinimized = 3,
  gsCredits = 4,
  gsStartup = 5,
};

struct TFormOptions {
  bool headless = false;        // no window: the back surface alone (tests, tools)
  bool sound = true;            // open the sound device
  TMillisecondClock clock;      // the millisecond clock; the system's when empty
  bool seeded = false;          // seed the random source with seed instead of the clock
  uint32_t seed = 0;
  std::string webPage;          // the game's web page; found beside the program when empty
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
  void FormKeyDown(uint16_t key);
  void FormResize();
  void FormDestroy();
  // The window is closed other than through the menu (close button, SIGINT, SIGTERM): the
  // table is saved so that no result is lost.
  void FormCloseRequested();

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

  // Where the game's web page was handed to the desktop last (for tests).
  std::string LastOpenedUrl;

 private:
  void EndRound();
  // With WYNBALL_TRACE set, each change of the game state is written to stderr (for the
  // end-to-end tests, which watch the real program from outside).
  void TraceState();
  void PlaySound(const char* name);
  void SaveHighscore();
  void OpenWebPage();
  std::string WebPageUrl() const;

  TFormOptions options_;
  bool terminated_ = false;
  bool destroyed_ = false;
  bool tableInMemoryOnly_ = false;  // the data folder could not be made: the table is not saved
  bool trace_ = false;
  int tracedState_ = -1;
};

}  // namespace wv
