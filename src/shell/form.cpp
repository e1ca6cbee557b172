#include "shell/form.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "common/files.h"
#include "common/message.h"
#include "common/numeric.h"
#include "common/places.h"
#include "common/random.h"
#include "common/types.h"
#include "drawing/fonttext.h"
#include "drawing/credits.h"
#include "drawing/scenery.h"
#include "drawing/scoreclock.h"
#include "drawing/soundevents.h"
#include "halloffame/messages.h"
#include "media/application.h"
#include "scorecode/scorecode.h"
#include "shell/paths.h"
#include "shell/playfield.h"

namespace wv {
namespace {

TScaling ScalingOf(TScalingChoice choice) {
  switch (choice) {
    case TScalingChoice::Whole: return TScaling::Whole;
    case TScalingChoice::Fit: return TScaling::Fit;
    default: return TScaling::Auto;
  }
}

const char* ScalingName(TScalingChoice choice) {
  switch (choice) {
    case TScalingChoice::Whole: return "whole";
    case TScalingChoice::Fit: return "fit";
    default: return "auto";
  }
}

}  // namespace

TForm1::TForm1(TFormOptions options)
    : DXTimer(options.clock ? options.clock : TMillisecondClock(SystemMilliseconds)),
      Timer(options.clock ? options.clock : TMillisecondClock(SystemMilliseconds)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : TMillisecondClock(SystemMilliseconds)) {
  DXDraw.SetHeadless(options_.headless);
  const char* trace = std::getenv("WYNBALL_TRACE");
  trace_ = trace && *trace && std::string(trace) != "0";
  DXDraw.OnRestore = [this] { DXImageList.Restore(); };
  DXTimer.ActiveOnly = true;
  DXTimer.SetInterval(0);
  DXTimer.OnTimer = [this](int lag) { TApplication::Guard([&] { DXTimerTimer(lag); }); };
  // A round's recording notes when the frame timer's measurement starts over (the window came
  // back to the front), so a verifier measures the frame rate as the timer did.
  DXTimer.OnRestart = [this](uint32_t now) {
    if (recording_) recording_->AddRestart(now);
  };
  Timer.SetInterval(1000);
  Timer.OnTimer = [this] { TApplication::Guard([&] { TimerTimer(); }); };
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::Load() {
  DXImageList.LoadEmbedded();
  DXWaveList.LoadEmbedded();
  // The player's settings decide how the window opens and how loud the game is.
  std::string settingsWarning;
  if (!options_.settingsFile.empty()) {
    const TSettingsLoad loaded = LoadSettings(options_.settingsFile);
    settings_ = savedSettings_ = loaded.settings;
    settingsWarning = loaded.warning;
    settingsMayWrite_ = loaded.mayWrite;
  }
  DXDraw.SetWindowPlace(TWindowPlace{settings_.fullscreen, settings_.windowPlaced, settings_.windowX,
                                     settings_.windowY, settings_.windowW, settings_.windowH});
  DXDraw.SetScaling(ScalingOf(settings_.scaling));
  DXSound.SetVolumes(settings_.musicVolume, settings_.effectsVolume);
  DXDraw.Initialize();  // the display opens as the window loads
  if (!settingsWarning.empty()) TApplication::ShowError(settingsWarning);
  if (trace_)
    std::fprintf(stderr, "wynball: settings %s scaling %s shown %s music %d effects %d\n",
                 settings_.fullscreen ? "fullscreen" : "window", ScalingName(settings_.scaling),
                 DXDraw.ShownScaling() == TScaling::Fit ? "fit" : "whole", settings_.musicVolume,
                 settings_.effectsVolume);
  if (options_.sound) {
    TApplication::StartAudio();
    DXSound.Initialize();  // a failure leaves the game silent
  }
  DXWaveList.AttachTo(&DXSound);
  // The end-to-end tests attach SDL's virtual pads and press their buttons through this file.
  if (const char* pads = std::getenv("WYNBALL_TEST_PAD"); pads && *pads && !DXDraw.Headless())
    DXInput.OpenTestPads(pads);
  DXTimer.SetEnabled(true);
  Timer.SetEnabled(true);
  FormCreate();
}

void TForm1::Run() {
  TAppHandlers handlers;
  handlers.KeyDown = [this](uint16_t key, bool repeated) { FormKeyDown(key, repeated); };
  handlers.Resize = [this] { FormResize(); };
  handlers.CloseRequested = [this] { FormCloseRequested(); };
  handlers.Deactivate = [this] { FormDeactivate(); };
  handlers.WindowModeChanged = [this] { SaveSettingsFile(); };
  handlers.PadButton = [this](TPadButton button, bool repeated) { FormPadButton(button, repeated); };
  TApplication::Run(DXDraw, DXTimer, Timer, DXInput, handlers, terminated_);
}

void TForm1::FormCreate() {
  // The one random source, seeded from the clock (or as a test asks).
  if (options_.seeded) {
    Rng().Seed(options_.seed);
  } else {
    Rng().Seed(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  }
  // The mouse cursor is hidden by the display over the whole window.
  GameState = gsStartup;
  Clock = 0;
  Score = 0;
  // From the build tree the music, the web page and the table are in the working directory;
  // installed, the table is in the player's data folder and the rest in the install's share folder.
  const TGamePaths paths = CurrentGamePaths();
  ProgramDir = paths.programDir;
  GameMenue = std::make_unique<Tmenue>();
  GameFlyer = std::make_unique<TFlyer>();
  GameSparks = std::make_unique<TSparks>();
  GameBalls = std::make_unique<TBalls>();
  GameHighscore = std::make_unique<THighscore>();
  GameHighscore->FileName = paths.scoreFile;
  // A data folder that cannot be made is reported; the table then lives in memory only.
  const std::string folderError = paths.installed ? MakeDataFolder(paths.dataDir) : std::string();
  tableInMemoryOnly_ = !folderError.empty();
  if (tableInMemoryOnly_) {
    TApplication::ShowError(folderError);
    // Started from the desktop's menu nobody reads stderr, and a message box can hide behind
    // the window: the menu says it too.
    GameMenue->Notice = kTableInMemoryNotice;
  }
  // A table that can be neither read nor created is reported; start-up goes on with the
  // default table in memory.
  // Watching a recording leaves the table alone: it is neither read nor written.
  if (!options_.loadHighscore) tableInMemoryOnly_ = true;
  if (!tableInMemoryOnly_) TApplication::Guard([&] { GameHighscore->Load(); });
  if (!GameHighscore->Warning.empty()) TApplication::ShowError(GameHighscore->Warning);
  GameBroomchange = std::make_unique<TBroomchange>();
  // With a hall of fame set, a session is asked for at once, so the first round can be ranked.
  if (!options_.hallOfFame.empty() && !HallOfFame) {
    HallOfFame = std::make_unique<halloffame::TLink>(
        options_.hallOfFame, trace_,
        options_.hallOfFameTransport ? options_.hallOfFameTransport : halloffame::TTransport(halloffame::HttpPost));
    HallOfFame->Prefetch();
    // Results the server has not decided on yet (it was away, or the game closed during an
    // upload) wait beside the recordings and go again now.
    if (!tableInMemoryOnly_) HallOfFame->UseOutbox(JoinPath(ReplayDir(), "unsent"));
  }
  // A music file that cannot be opened is reported and leaves the music switched off.
  MediaPlayer1.FileName = ProgramDir + "wt.mid";
  try {
    MediaPlayer1.Open();
  } catch (const std::exception& e) {
    TApplication::ShowError(e.what());
    return;
  }
  MusicOn = true;
  ShowFps = false;
  Paused = false;
  TraceState();
}

void TForm1::SubmitResult() {
  if (!HallOfFame || !lastReplay_ || !lastReplay_->Row) return;
  HallOfFame->Submit(EncodeReplay(*lastReplay_), lastResultFile_);
}

void TForm1::DrawHallOfFameStatus() {
  if (!HallOfFame || HallOfFame->StatusLine().empty()) return;
  // Under the table, in its colour, across the width of the screen.
  TCanvas& canvas = DXDraw.Canvas();
  const std::string text = halloffame::Utf8ToCp1252(HallOfFame->StatusLine());
  const auto lines = halloffame::WrapText(text, 590, 3, [&](std::string_view t) { return canvas.TextWidth(t); });
  int y = 400;
  for (const std::string& line : lines) {
    canvas.TextOut(25, y, line);
    y += 22;
  }
  canvas.Release();
}

void TForm1::TraceState() {
  if (!trace_) return;
  if (GameState == gsPlaying && DXTimer.FrameRate() != tracedFps_) {
    tracedFps_ = DXTimer.FrameRate();
    std::fprintf(stderr, "wynball: fps %d\n", tracedFps_);
  }
  if (GameState == gsPlaying && (Clock != tracedClock_ || Paused != tracedPaused_)) {
    tracedClock_ = Clock;
    tracedPaused_ = Paused;
    std::fprintf(stderr, "wynball: clock %d%s\n", Clock, Paused ? " paused" : "");
  }
  if (GameBroomchange && GameBroomchange->Current != tracedBroom_) {
    if (tracedBroom_ >= 0) std::fprintf(stderr, "wynball: broom %d\n", GameBroomchange->Current);
    tracedBroom_ = GameBroomchange->Current;
  }
  if (tracedState_ == GameState) return;
  tracedState_ = GameState;
  std::fprintf(stderr, "wynball: state %d score %d flyer %d %d\n", GameState, Score,
               GameFlyer ? Round(GameFlyer->X) : 0, GameFlyer ? Round(GameFlyer->Y) : 0);
  std::fflush(stderr);
}

void TForm1::DXTimerTimer(int /*lagCount*/) {
  if (HallOfFame) HallOfFame->Poll();
  if (GameState == gsStartup) {
    DXTimer.SetEnabled(false);
    TCanvas& canvas = DXDraw.Canvas();
    canvas.BrushClear = true;
    canvas.FontSize = 12;
    canvas.FontName = "arial";
    GameState = gsMenu;
    GameMenue->Draw(DXDraw, DXImageList);
  }
  if (GameState == gsCredits) {
    CreditsFrame = CreditsFrame == INT32_MAX ? CreditsFrame : CreditsFrame + 1;
    DXImageList.Find("MenueBack").Draw(DXDraw.Surface(), 0, 0, 0);
    DrawFontText(DXDraw.Surface(), DXImageList.Find("font").GetPatternSurface(0), 40, 20,
                 "Wynball Vezozozi Credits");
    DrawCredits(DXDraw, CreditsFrame);
  }
  if (GameState == gsPlaying) {
    if (cursor_) {
      // Between the recording's frames the picture stands; nothing is shown again.
      if (!ReplayFrames()) return;
    } else {
      DXInput.Update();
      const int32_t rate = DXTimer.FrameRate();
      RecordFrame(DXInput.States, rate);
      PlayingFrame(DXInput.States, rate);
    }
  }
  if (GameState == gsHighscore) {
    DXImageList.Find("HighscoreBack").Draw(DXDraw.Surface(), 0, 0, 0);
    GameHighscore->Draw(DXDraw, 25, 55);
    // Under the table, above the hall of fame's lines.
    if (tableInMemoryOnly_ && options_.loadHighscore) {
      // In the table's colour over a black shadow, as the menu writes its line.
      TCanvas& canvas = DXDraw.Canvas();
      const TColor colour = canvas.FontColor;
      canvas.FontColor = TColor{0, 0, 0};
      canvas.TextOut(23, 368, kTableInMemoryNotice);
      canvas.FontColor = colour;
      canvas.TextOut(25, 370, kTableInMemoryNotice);
      canvas.Release();
    }
    // During the name entry its hint stands where the hall of fame's lines go after it.
    if (GameHighscore->EditRow != 0) DrawNameEntryHint();
    else DrawHallOfFameStatus();
  }
  DXDraw.Flip();
  TraceState();
}

TRoundRefs TForm1::RoundRefs() {
  return {*GameFlyer, *GameBalls, *GameSparks, *GameBroomchange, Clock, Score, SecondsPlayed, Paused, MusicOn, ShowFps};
}

void TForm1::PlayingFrame(const TDXInputStates& states, int32_t rate, bool draw) {
  const TFrameOutcome frame = SimulateRoundFrame(RoundRefs(), rate, states);
  if (frame.RoundOver) {
    EndRound();
    return;
  }
  TSoundEvent event = frame.FlyerSound;
  PlaySoundEvent(DXWaveList, event);
  event = frame.BallsSound;
  PlaySoundEvent(DXWaveList, event);
  if (!draw) return;
  // The scenery stands where the flyer was before it moved, the sprites where it is now.
  DrawBackground(DXDraw, DXImageList, frame.CameraX, frame.CameraY);
  if (ShowFps) {
    DXDraw.Canvas().TextOut(10, 460, "FPS: " + std::to_string(rate));
    DXDraw.Canvas().Release();
  }
  DrawPlayfield(DXDraw, DXImageList, *GameFlyer, *GameBalls, *GameSparks, *GameBroomchange, Score, Clock, Paused,
                SecondsPlayed);
}

void TForm1::RecordFrame(const TDXInputStates& states, int32_t rate) {
  if (!recording_) return;
  // The frame's time is the frame timer's own reading, the one its measurement counted.
  recording_->AddFrame(states, rate, DXTimer.LastTick());
}

std::string TForm1::ReplayDir() const {
  const std::string table = GameHighscore ? GameHighscore->FileName : std::string("score.hsf");
  const std::filesystem::path dir = FsPath(table).parent_path();
  return (dir.empty() ? std::filesystem::path("replays") : dir / "replays").string();
}

void TForm1::WriteLastReplay() {
  if (!lastReplay_) return;
  const std::string dir = ReplayDir();
  if (!MakeReplayDir(dir)) return;
  try {
    WriteFileAtomically(JoinPath(dir, "last.wvr"), EncodeReplay(*lastReplay_));
  } catch (const std::exception& e) {
    // Reported once per run: a folder that cannot be written stays so, and the game goes on.
    if (!replayWriteWarned_)
      TApplication::ShowError(std::string("Die Aufzeichnung der Runde fehlt: ") + e.what() +
                              ". Das Spiel geht ohne Aufzeichnungen weiter; gib dem Ordner \"" + dir +
                              "\" Schreibrechte, damit die nächsten Runden aufgezeichnet werden.");
    replayWriteWarned_ = true;
  }
}

void TForm1::WriteResultReplay(const THighscoreEntry& row) {
  if (!lastReplay_ || !lastReplayInTable_ || lastReplay_->FinalScore != row.Score) return;
  lastReplayInTable_ = false;
  lastResultFile_.clear();
  lastReplay_->Row = TReplayRow{row.Name.Str(), row.Score, row.Date, row.Code.Str()};
  const std::string dir = ReplayDir();
  if (!MakeReplayDir(dir)) return;
  try {
    const std::string written = WriteNewFile(dir, row.Code.Str(), EncodeReplay(*lastReplay_));
    lastResultFile_ = "replays/" + FsPath(written).filename().string();
  } catch (const std::exception& e) {
    if (!replayWriteWarned_)
      TApplication::ShowError(std::string("Die Aufzeichnung des Ergebnisses fehlt: ") + e.what() +
                              ". Der Eintrag in der Highscore-Tabelle bleibt; gib dem Ordner \"" + dir +
                              "\" Schreibrechte, damit die nächsten Ergebnisse aufgezeichnet werden.");
    replayWriteWarned_ = true;
  }
}

void TForm1::EndRound() {
  MediaPlayer1.Stop();
  if (cursor_) {
    // A watched recording ends here, with the fanfare of a result that entered the table; the
    // window stays on its last picture a moment.
    if (tape_ && tape_->Row) PlaySound("highscore");
    replayDone_ = true;
    replayEndAt_ = clock_() + 2000;
    return;
  }
  // The next round's session is asked for now, while the player reads the result.
  if (HallOfFame) HallOfFame->Prefetch();
  if (recording_) {
    recording_->FinalScore = Score;
    lastReplay_ = std::move(recording_);
    lastReplayInTable_ = false;
    WriteLastReplay();
  }
  if (GameHighscore->Entries[9].Score < Score) {
    PlaySound("highscore");
    GameState = gsHighscore;
    DXDraw.Canvas().FontColor = TColor{72, 164, 255};
    GameHighscore->Insert(Score);
    padLetter_ = 'A';
    // The result is on disk at once (its row finished as a close would finish it), so no way
    // of ending the game during name entry can lose it.
    SaveHighscore();
    lastReplayInTable_ = lastReplay_ != nullptr;
  } else {
    GameState = gsMenu;
    GameMenue->Draw(DXDraw, DXImageList);
  }
}

void TForm1::TimerTimer() {
  // While a recording is watched, its own ticks drive the clock.
  if (GameState != gsPlaying || cursor_) return;
  if (recording_) recording_->AddTick(Timer.FiredAt());
  ClockTick();
  TraceState();
}

void TForm1::ClockTick() {
  if (SimulateClockTick(RoundRefs())) PlaySound("clock_tick");
}

void TForm1::RoundKey(uint16_t key) {
  switch (SimulateRoundKey(RoundRefs(), key)) {
    case TRoundToggle::Music:
      if (MusicOn) {
        MediaPlayer1.Play();
      } else {
        MediaPlayer1.Stop();
      }
      break;
    case TRoundToggle::Pause:
      Timer.SetEnabled(!Paused);
      break;
    default:
      break;
  }
}

void TForm1::StartReplay(const TReplay& replay) {
  tape_ = std::make_unique<TReplay>(replay);
  cursor_ = std::make_unique<TReplayCursor>(*tape_);
  nextItem_.reset();
  replayDone_ = false;
  // The text canvas as a round started from the menu finds it.
  TCanvas& canvas = DXDraw.Canvas();
  canvas.BrushClear = true;
  canvas.FontName = "arial";
  canvas.FontSize = 14;
  canvas.FontColor = TColor{255, 188, 64};
  DXDraw.Surface().Fill(0);
  GameState = gsPlaying;
  cursor_->Restore(RoundRefs());
  DXTimer.SetInterval(1);
  DXTimer.SetEnabled(true);
  Timer.SetEnabled(false);
  MediaPlayer1.Rewind();
  if (MusicOn) MediaPlayer1.Play();
  DXDraw.Flip();
  replayStart_ = clock_();
  replayDue_ = 0;
  TraceState();
}

bool TForm1::ReplayFrames() {
  const uint32_t elapsed = clock_() - replayStart_;
  if (replayDone_) {
    if (int32_t(clock_() - replayEndAt_) >= 0) Close();
    return false;
  }
  // Everything due by now, in recorded order. Frames the display could not keep up with are
  // simulated without drawing; the last one due is drawn.
  for (;;) {
    if (!nextItem_) nextItem_ = cursor_->Next();
    const TReplayCursor::TItem item = *nextItem_;
    if (item.Kind == TReplayCursor::TKind::End) {
      EndRound();  // a recording that stops before its round ended ends here
      return false;
    }
    if (item.Kind == TReplayCursor::TKind::Frame) {
      const uint32_t due = replayDue_ + item.Millis;
      if (elapsed < due) return false;
      replayDue_ = due;
      nextItem_.reset();
      // More than a few frames late: this one is not drawn.
      const bool behind = elapsed - due > 40;
      PlayingFrame(item.States, item.Rate, !behind);
      if (replayDone_ || !behind) return true;
      continue;
    }
    nextItem_.reset();
    if (item.Kind == TReplayCursor::TKind::Tick) ClockTick();
    if (item.Kind == TReplayCursor::TKind::Key) RoundKey(item.Key);
  }
}

void TForm1::PlaySound(const char* name) { DXWaveList.Find(name).Play(false); }

void TForm1::SaveHighscore() {
  if (tableInMemoryOnly_) return;
  TApplication::Guard([&] { GameHighscore->Save(); });
}

void TForm1::FormKeyDown(uint16_t key, bool repeated) {
  if (HallOfFame) HallOfFame->Poll();
  if (cursor_) {
    // Watching a recording: Esc stops it; the recording's own keys drive the round.
    if (key == VK_ESCAPE) {
      MediaPlayer1.Stop();
      Close();
    }
    return;
  }
  // A held key repeats only where holding it should: moving through the menu and typing a
  // name. A held Esc or Enter counts once, so it never runs on into the next screen.
  const bool arrow = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
  if (repeated && !(GameState == gsMenu && (key == VK_UP || key == VK_DOWN)) && !(GameState == gsHelp && arrow) &&
      !(GameState == gsHighscore && GameHighscore->EditRow != 0 && key != VK_RETURN))
    return;
  // Any key but the pad's second Back takes back the menu's question whether to quit.
  quitAsked_ = false;
  // F1 opens the help from the menu, and H where F1 is a media key (many laptops).
  if (GameState == gsHelp || (GameState == gsMenu && (key == VK_F1 || key == 'H'))) {
    HelpKey(key);
    TraceState();
    return;
  }
  if (GameState == gsMenu) {
    // A settings key shows its setting in the description line; any other key the description.
    if (!MenuSettingKey(key)) GameMenue->Notice.clear();
    PlaySound(key == VK_RETURN ? "enter" : "klick");
    const uint8_t choice = GameMenue->HandleKey(key);
    GameMenue->Draw(DXDraw, DXImageList);
    if (choice == 1) {
      DXDraw.Canvas().FontColor = TColor{255, 188, 64};
      DXDraw.Surface().Fill(0);
      GameState = gsPlaying;
      // The flyer and the balls reset, 120 seconds, no points. With a hall-of-fame session at
      // hand the round is ranked: it starts as a fresh game from the session's seed (not paused).
      const std::optional<halloffame::TSessionGrant> session =
          HallOfFame ? HallOfFame->TakeSession() : std::nullopt;
      const uint32_t randomBeforeReset = session
                                             ? StartRankedRound(RoundRefs(), session->Seed, MusicOn, ShowFps)
                                             : StartRound(RoundRefs());
      if (session) Timer.SetEnabled(true);
      DXTimer.SetInterval(0);
      DXTimer.SetEnabled(true);
      // The Enter that started the round is no broom change while it is still held.
      DXInput.IgnoreUntilReleased(VK_RETURN);
      Timer.SetInterval(1000);
      MediaPlayer1.Rewind();
      if (MusicOn) MediaPlayer1.Play();
      DXDraw.Flip();
      // Every round is recorded from here to its end.
      recording_ = std::make_unique<TReplay>();
      const uint32_t startedAt = clock_();
      recording_->Begin(RoundRefs(), randomBeforeReset, startedAt, DXTimer.Meter(), Timer.ProgressAt(startedAt));
      if (session) {
        recording_->Session = session->Session;
        recording_->SessionSeed = session->Seed;
      }
    } else if (choice == 2) {
      DXDraw.Canvas().FontColor = TColor{56, 135, 255};
      DXDraw.Surface().Fill(0);
      GameState = gsHighscore;
      DXTimer.SetEnabled(true);
      Timer.SetInterval(100);
      DXDraw.Flip();
    } else if (choice == 3) {
      DXDraw.Canvas().FontColor = TColor{72, 164, 255};
      DXDraw.Surface().Fill(0);
      GameState = gsCredits;
      DXTimer.SetInterval(40);
      DXTimer.SetEnabled(true);
      CreditsFrame = 0;
      DXDraw.Flip();
    } else if (choice == 4) {
      if (OpenWebPage()) {
        DXDraw.Finalize();
        DXDraw.Minimize();
        GameState = gsMinimized;
      } else {
        // No browser took the page: the game stays in the menu and says so there.
        GameMenue->Notice = kNoBrowserNotice;
        GameMenue->Draw(DXDraw, DXImageList);
      }
    }
    if (choice == 5 || key == VK_ESCAPE) {
      SaveHighscore();
      SaveSettingsFile();
      DXDraw.Finalize();
      Close();
    }
  }
  if (GameState == gsCredits) {
    if (key == VK_ESCAPE) {
      PlaySound("enter");
      GameState = gsMenu;
      GameMenue->Draw(DXDraw, DXImageList);
    }
  }
  if (GameState == gsPlaying) {
    const uint32_t now = clock_();
    RoundKey(key);
    // Pausing stops the clock's timer and going on starts it again where its second stood: the
    // moment the timer read is the key's time.
    if (recording_ && (key == VK_F2 || key == VK_F3 || key == VK_F4 || key == VK_ESCAPE))
      recording_->AddKey(key, key == VK_F4 ? Timer.ToggledAt() : now);
  }
  if (GameState == gsHighscore) {
    THighscore& table = *GameHighscore;
    if (table.EditRow != 0) {
      THighscoreEntry& row = table.Entries[size_t(table.EditRow - 1)];
      if (key == VK_RETURN) {
        if (row.Name.length() >= 4) {
          std::string code;
          MakeScoreCode(row.Name.Str(), row.Score, code);
          row.Code.Assign(code);
          PlaySound("enter");
          WriteResultReplay(row);
          SubmitResult();
          table.EditRow = 0;
          // The confirmed result is written at once, so it survives however the game ends.
          SaveHighscore();
          GameState = gsMenu;
          GameMenue->Draw(DXDraw, DXImageList);
        }
      } else if (key == VK_BACK) {
        if (row.Name.length() > 0) row.Name.pop_back();
      } else if (row.Name.length() < 16 && ((key >= 'A' && key <= 'Z') || key == VK_SPACE)) {
        row.Name.append(char(key));
      }
    }
    if (table.EditRow == 0 && key == VK_ESCAPE && GameState == gsHighscore) {
      PlaySound("enter");
      GameState = gsMenu;
      GameMenue->Draw(DXDraw, DXImageList);
    }
  }
  TraceState();
}

std::string TForm1::WebPageUrl() const {
  if (!options_.webPage.empty()) return options_.webPage;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const std::string& dir : {ProgramDir + "web/", TApplication::ExecutableDir() + "web/"}) {
    fs::path page = FsPath(dir) / "index.html";
    if (fs::exists(page, ec)) return "file://" + fs::absolute(page, ec).lexically_normal().string();
  }
  return "file://" + ProgramDir + "web/index.html";
}

bool TForm1::OpenWebPage() {
  LastOpenedUrl = WebPageUrl();
  bool opened = true;
  if (options_.openUrl) opened = options_.openUrl(LastOpenedUrl);
  else if (!DXDraw.Headless()) opened = TApplication::OpenUrl(LastOpenedUrl);
  if (!opened) PrintMessage("Kein Browser lie\xC3\x9F sich starten. Die Website des Spiels: " + LastOpenedUrl);
  return opened;
}

void TForm1::FormResize() {
  if (GameState != gsMinimized) return;
  DXTimer.SetEnabled(false);
  GameState = gsMenu;
  DXDraw.Initialize();
  DXDraw.Canvas().BrushClear = true;
  GameMenue->Draw(DXDraw, DXImageList);
  TraceState();
}

void TForm1::FormDeactivate() {
  // A round the player has left pauses exactly as F4 pauses it: the clock's timer stops, and the
  // recording has the key, so the round replays and verifies as it was played. F4 resumes.
  if (GameState != gsPlaying || Paused || cursor_) return;
  FormKeyDown(VK_F4);
}

void TForm1::FormCloseRequested() {
  if (terminated_) return;
  if (cursor_) {
    // Watching a recording: the table was never read and is left alone.
    DXDraw.Finalize();
    Close();
    return;
  }
  // A name still being typed is finished as if Enter were pressed, so the saved row keeps the
  // table's rules: at least four characters and its own score code.
  if (GameHighscore) {
    const uint8_t editRow = GameHighscore->EditRow;
    GameHighscore->FinishEntry();
    if (editRow >= 1 && editRow <= 10) {
      WriteResultReplay(GameHighscore->Entries[size_t(editRow - 1)]);
      SubmitResult();
    }
    SaveHighscore();
  }
  SaveSettingsFile();
  DXDraw.Finalize();
  Close();
}

uint16_t TForm1::PadCommandKey(TPadButton button, uint8_t gameState) {
  switch (gameState) {
    case gsPlaying:
      return button == TPadButton::Start ? VK_F4 : button == TPadButton::Back ? VK_ESCAPE : 0;
    case gsMenu:
      switch (button) {
        case TPadButton::Up: return VK_UP;
        case TPadButton::Down: return VK_DOWN;
        case TPadButton::South: case TPadButton::Start: return VK_RETURN;
        case TPadButton::North: return VK_F1;
        default: return 0;
      }
    case gsHelp:
      switch (button) {
        case TPadButton::Up: return VK_UP;
        case TPadButton::Down: return VK_DOWN;
        case TPadButton::Left: return VK_LEFT;
        case TPadButton::Right: case TPadButton::South: return VK_RIGHT;
        case TPadButton::Back: case TPadButton::East: case TPadButton::North: case TPadButton::Start: return VK_ESCAPE;
        default: return 0;
      }
    case gsHighscore:
    case gsCredits:
      return button == TPadButton::Back || button == TPadButton::East ? VK_ESCAPE : 0;
    default:
      return 0;
  }
}

void TForm1::FormPadButton(TPadButton button, bool repeated) {
  padUsed_ = true;
  if (trace_) std::fprintf(stderr, "wynball: pad %d%s\n", int(button), repeated ? " repeated" : "");
  if (cursor_) {
    // Watching a recording: Back stops it as Esc does.
    if (button == TPadButton::Back && !repeated) FormKeyDown(VK_ESCAPE);
    return;
  }
  if (GameState == gsHighscore && GameHighscore && GameHighscore->EditRow != 0) {
    PadNameEntry(button, repeated);
    TraceState();
    return;
  }
  if (GameState == gsMenu && button == TPadButton::Back) {
    if (!repeated) PadBackInMenu();
    return;
  }
  const uint16_t key = PadCommandKey(button, GameState);
  if (key == 0) return;
  // The south button that opened an entry is no throw while it is still held.
  if (GameState == gsMenu && button == TPadButton::South) DXInput.IgnorePadUntilReleased(button);
  FormKeyDown(key, repeated);
}

void TForm1::PadNameEntry(TPadButton button, bool repeated) {
  // Up and down choose the letter (A to Z, then the space), right or the south button adds it,
  // left or the east button removes the last one, Start confirms: the keys' own rules apply.
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  constexpr int kCount = sizeof kLetters - 1;
  int at = 0;
  while (at < kCount && kLetters[at] != padLetter_) ++at;
  switch (button) {
    case TPadButton::Up: padLetter_ = kLetters[(at + 1) % kCount]; break;
    case TPadButton::Down: padLetter_ = kLetters[(at + kCount - 1) % kCount]; break;
    case TPadButton::Right:
    case TPadButton::South: FormKeyDown(uint16_t(padLetter_), repeated); break;  // a space is VK_SPACE
    case TPadButton::Left:
    case TPadButton::East: FormKeyDown(VK_BACK, repeated); break;
    case TPadButton::Start:
      if (!repeated) FormKeyDown(VK_RETURN);
      break;
    default: break;
  }
}

void TForm1::PadBackInMenu() {
  // A pad's Back is pressed by mistake more easily than Esc: the first asks, the second quits.
  if (quitAsked_) {
    FormKeyDown(VK_ESCAPE);
    return;
  }
  PlaySound("klick");
  GameMenue->Notice = "Spiel beenden? Dazu nochmal Back dr\xFC" "cken";
  GameMenue->Draw(DXDraw, DXImageList);
  quitAsked_ = true;
}

void TForm1::DrawNameEntryHint() {
  THighscore& table = *GameHighscore;
  if (table.EditRow < 1 || table.EditRow > 10) return;
  TCanvas& canvas = DXDraw.Canvas();
  const TColor colour = canvas.FontColor;
  const int size = canvas.FontSize;
  const bool pad = DXInput.PadCount() > 0 || padUsed_;
  // The letter the pad adds next, right after the name typed so far, in the flyer's colour.
  const std::string name = table.Entries[size_t(table.EditRow - 1)].Name.Str();
  const int rowTop = 55 + 25 * (table.EditRow + 1);
  if (pad && name.size() < 16) {
    const int x = 25 + 40 + canvas.TextWidth(name);
    canvas.FontColor = TColor{255, 188, 64};
    canvas.TextOut(x, rowTop, padLetter_ == ' ' ? std::string("_") : std::string(1, padLetter_));
  }
  canvas.FontSize = 12;
  auto line = [&](int y, const std::string& text) {
    canvas.FontColor = TColor{0, 0, 0};
    canvas.TextOut(24, y + 1, text);
    canvas.FontColor = TColor{255, 188, 64};
    canvas.TextOut(23, y, text);
  };
  line(pad ? 404 : 430, "Dein Name (4 bis 16 Zeichen): A bis Z und Leertaste, R\xFC" "cktaste l\xF6scht, Enter best\xE4tigt");
  if (pad) {
    line(424, "Gamepad: hoch/runter w\xE4hlt den Buchstaben, rechts oder A setzt ihn,");
    line(442, "links oder B l\xF6scht, Start best\xE4tigt");
  }
  canvas.FontSize = size;
  canvas.FontColor = colour;
  canvas.Release();
}

bool TForm1::MakeReplayDir(const std::string& dir) {
  // The data folder that could not be made was reported at start; its recordings are not again.
  std::error_code ec;
  if (tableInMemoryOnly_ || replayWriteWarned_) return !tableInMemoryOnly_ && std::filesystem::is_directory(FsPath(dir), ec);
  const std::string why = MakeFolder(dir);
  if (why.empty()) return true;
  TApplication::ShowError("Die Runden werden nicht aufgezeichnet: " + why +
                          ". Das Spiel geht ohne Aufzeichnungen weiter; gib dem Ordner dar\xC3\xBC" "ber Schreibrechte, "
                          "damit die n\xC3\xA4" "chsten Runden aufgezeichnet werden.");
  replayWriteWarned_ = true;
  return false;
}

void TForm1::OpenHelp() {
  PlaySound("enter");
  GameState = gsHelp;
  help_.Notice.clear();
  DrawHelp();
}

void TForm1::HelpKey(uint16_t key) {
  if (GameState == gsMenu) {
    OpenHelp();
    return;
  }
  if (key == VK_ESCAPE || key == VK_F1 || key == 'H') {
    PlaySound("enter");
    GameState = gsMenu;
    GameMenue->Notice.clear();
    GameMenue->Draw(DXDraw, DXImageList);
    return;
  }
  PlaySound("klick");
  if (MenuSettingKey(key)) {
    help_.Notice = GameMenue->Notice;
    GameMenue->Notice.clear();
  } else if (const int change = help_.HandleKey(key); change != 0) {
    help_.Notice = ChangeSetting(help_.Selected, change);
  }
  DrawHelp();
}

std::string TForm1::ScalingText() const {
  switch (settings_.scaling) {
    case TScalingChoice::Whole: return "in ganzen Stufen vergr\xF6\xDF" "ert, scharf";
    case TScalingChoice::Fit: return "bildschirmf\xFCllend in 4:3";
    default:
      return DXDraw.ShownScaling() == TScaling::Fit ? "automatisch: bildschirmf\xFCllend in 4:3"
                                                    : "automatisch: in ganzen Stufen, scharf";
  }
}

void TForm1::FillHelpValues() {
  const TSettings now = CurrentSettings();
  help_.Values[hsMusic] = std::to_string(now.musicVolume) + " %";
  help_.Values[hsEffects] = std::to_string(now.effectsVolume) + " %";
  help_.Values[hsPicture] = ScalingText();
  help_.Values[hsWindow] = now.fullscreen ? "Vollbild" : "Fenster";
  const char* home = std::getenv("HOME");
  const std::string file = HomeRelative(ShownPlayerPath(options_.settingsFile), home ? home : "");
  if (options_.settingsFile.empty()) help_.FileLine.clear();
  else if (!settingsMayWrite_ || settingsWarned_) help_.FileLine = "Nicht gespeichert: " + file + " ist nicht schreibbar";
  else help_.FileLine = "Gespeichert in " + file;
}

void TForm1::DrawHelp() {
  FillHelpValues();
  help_.Draw(DXDraw, DXImageList);
}

std::string TForm1::ChangeSetting(int setting, int step) {
  auto volume = [&](int& v) { v = std::clamp(v + 10 * step, 0, 100); };
  std::string text;
  switch (setting) {
    case hsMusic:
      volume(settings_.musicVolume);
      text = "Musik: " + std::to_string(settings_.musicVolume) + " %";
      break;
    case hsEffects:
      volume(settings_.effectsVolume);
      text = "Effekte: " + std::to_string(settings_.effectsVolume) + " %";
      break;
    case hsPicture: {
      // Automatic, whole steps, fitted, and round again.
      const int next = (int(settings_.scaling) + (step > 0 ? 1 : 2)) % 3;
      settings_.scaling = TScalingChoice(next);
      DXDraw.SetScaling(ScalingOf(settings_.scaling));
      text = "Bild: " + ScalingText();
      break;
    }
    case hsWindow:
      DXDraw.ToggleFullscreen();
      text = CurrentSettings().fullscreen ? "Anzeige: Vollbild" : "Anzeige: Fenster";
      break;
    default:
      return "";
  }
  DXSound.SetVolumes(settings_.musicVolume, settings_.effectsVolume);
  SaveSettingsFile();
  if (trace_) std::fprintf(stderr, "wynball: setting %s\n", TCanvas::ToUtf8(text).c_str());
  return text;
}

TSettings TForm1::CurrentSettings() const {
  TSettings s = settings_;
  if (!DXDraw.Headless()) {
    const TWindowPlace place = DXDraw.WindowPlace();
    s.fullscreen = place.fullscreen;
    s.windowPlaced = place.placed;
    if (place.placed) s.windowX = place.x, s.windowY = place.y, s.windowW = place.w, s.windowH = place.h;
  }
  return s;
}

bool TForm1::MenuSettingKey(uint16_t key) {
  std::string notice;
  switch (key) {
    case VK_F5: case VK_F6:
      notice = ChangeSetting(hsMusic, key == VK_F5 ? -1 : 1) + "  (F5 leiser, F6 lauter)";
      break;
    case VK_F7: case VK_F8:
      notice = ChangeSetting(hsEffects, key == VK_F7 ? -1 : 1) + "  (F7 leiser, F8 lauter)";
      break;
    case VK_F9:
      // From what the screen shows now to the other.
      settings_.scaling = DXDraw.ShownScaling() == TScaling::Fit ? TScalingChoice::Whole : TScalingChoice::Fit;
      DXDraw.SetScaling(ScalingOf(settings_.scaling));
      SaveSettingsFile();
      notice = "Bild: " + ScalingText() + "  (F9)";
      break;
    default:
      return false;
  }
  GameMenue->Notice = notice;
  return true;
}

void TForm1::SaveSettingsFile() {
  // A file that could not be read at start is the player's to mend; the game never writes over it.
  if (options_.settingsFile.empty() || !settingsMayWrite_) return;
  const TSettings now = CurrentSettings();
  if (now == savedSettings_) return;
  try {
    SaveSettings(options_.settingsFile, now);
    savedSettings_ = now;
  } catch (const std::exception& e) {
    if (!settingsWarned_)
      TApplication::ShowError(std::string("Die Einstellungen können nicht gespeichert werden: ") + e.what() +
                              ". Sie gelten bis zum Ende dieses Spiels; gib der Datei und ihrem Ordner "
                              "Schreibrechte, damit sie bleiben.");
    settingsWarned_ = true;
  }
}

void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The window is gone by now: an upload still under way gets its few seconds here.
  if (HallOfFame) HallOfFame->Close();
  HallOfFame.reset();
  GameMenue.reset();
  GameFlyer.reset();
  GameSparks.reset();
  GameBalls.reset();
  GameHighscore.reset();
  GameBroomchange.reset();
}

}  // namespace wv
