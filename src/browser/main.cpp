// Wynball Vezozozi in a browser page: the same game as on the desktop, started by the page's
// script. The page hands over "--hall-of-fame URL" when a hall of fame serves it, and
// "--replay FILE" for a recording to watch; the game's table
// and recordings live in the player's data folder, which the page keeps in the browser's storage.
#include <emscripten.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "halloffame/cli.h"
#include "media/application.h"
#include "cli/commandline.h"
#include "rules/verify.h"
#include "shell/form.h"
#include "common/settings.h"
#include "shell/paths.h"

namespace {
std::string lastVerifyText;
std::string verdictText;
std::string hofLine;
std::string settingsText;
wv::TForm1* game = nullptr;  // lives for the page's life
bool watching = false;       // the game shows a recording: the table is neither read nor written
}  // namespace

extern "C" {

// Checks a recording in the page's file system as `wynball --verify FILE` does: returns its exit
// status (0 valid, 1 invalid, 2 no recording); the line it prints is wv_verify_text().
EMSCRIPTEN_KEEPALIVE int wv_verify(const char* path) {
  char prog[] = "wynball", option[] = "--verify";
  std::string file = path ? path : "";
  char* argv[] = {prog, option, file.data(), nullptr};
  std::ostringstream out, err;
  bool handled = false;
  const int status = wv::RunScoreCodeCli(3, argv, out, err, handled);
  lastVerifyText = out.str() + err.str();
  while (!lastVerifyText.empty() && lastVerifyText.back() == '\n') lastVerifyText.pop_back();
  return status;
}

EMSCRIPTEN_KEEPALIVE const char* wv_verify_text() { return lastVerifyText.c_str(); }

// How many frames the game has shown so far: the page's tests measure its pace with it.
EMSCRIPTEN_KEEPALIVE double wv_frames_shown() { return game ? double(game->DXDraw.FlipCount()) : 0; }

// Another tab stored the table anew and the page has put it into the data folder: the game reads
// it again, unless a name is being typed (its row is not in the stored table yet; the page asks
// again once the name is confirmed). 1 when it was read.
EMSCRIPTEN_KEEPALIVE int wv_reload_table() {
  if (!game || watching || !game->GameHighscore || game->GameHighscore->EditRow != 0) return 0;
  wv::TApplication::Guard([] { game->GameHighscore->Load(); });
  return 1;
}

// The tab was hidden: the game hears of it at once, as a desktop window that lost the focus
// (a round pauses and the recording has the pause key). The browser runs no frames in a hidden
// tab, so the game's loop would only hear of it when the tab is shown again.
EMSCRIPTEN_KEEPALIVE void wv_window_left() {
  if (game) wv::TApplication::Guard([] { game->FormDeactivate(); });
}

// What the page's touch controls offer: the game state (0 menu, 1 highscore view, 2 round, 4
// credits, 6 help, ...) + 16 while a name is being typed + 32 while the round is paused; -1 before the
// game runs.
EMSCRIPTEN_KEEPALIVE int wv_game_state() {
  if (!game || !game->GameHighscore) return -1;
  return int(game->GameState) + (game->GameHighscore->EditRow != 0 ? 16 : 0) + (game->Paused ? 32 : 0);
}

// The hall of fame's line about the result named last (as the highscore view shows it, UTF-8);
// empty without a hall of fame.
EMSCRIPTEN_KEEPALIVE const char* wv_hof_line() {
  hofLine = game && game->HallOfFame ? game->HallOfFame->StatusLine() : std::string();
  return hofLine.c_str();
}

// The settings as the game holds them, in the settings file's words: what the page takes for
// the game's own version of the file when another tab's changes are merged with its own.
EMSCRIPTEN_KEEPALIVE const char* wv_settings_text() {
  settingsText = game ? wv::FormatSettings(game->CurrentSettings()) : std::string();
  return settingsText.c_str();
}

// The verdict on the recording being watched, for the page to show beside it.
EMSCRIPTEN_KEEPALIVE const char* wv_watch_verdict() { return verdictText.c_str(); }

}  // extern "C"

int main(int argc, char** argv) {
  // The page served by a hall of fame names it: --hall-of-fame URL.
  std::vector<char*> args(argv, argv + argc);
  std::string hallOfFame, hofError;
  bool hofGiven = false;
  if (!wv::halloffame::TakeServerOption(args, hallOfFame, hofGiven, hofError)) {
    wv::TApplication::ShowError(hofError);
    hallOfFame.clear();
  }
  argc = int(args.size());
  args.push_back(nullptr);
  argv = args.data();
  // A recording to watch is read before the game starts; a bad one is one German line, and the
  // game starts as usual instead.
  std::optional<wv::TReplay> replay;
  if (argc == 3 && std::string_view(argv[1]) == "--replay") {
    wv::TReplayReadResult read = wv::ReadReplayFile(argv[2]);
    if (read.Error != wv::TReplayError::None) {
      wv::TApplication::ShowError("Die Aufzeichnung kann nicht gezeigt werden: " + read.Message);
    } else {
      replay = std::move(read.Replay);
      // Checked as the verifier checks it: the player sees whether it is valid while it plays.
      const wv::TVerifyResult result = wv::VerifyReplay(*replay);
      const std::string who = replay->Row ? "\u201E" + replay->Row->Name + "\u201C" : std::string("Ohne Namen");
      verdictText = (result.Valid ? "G\u00FCltig: " : "Ung\u00FCltig: ") + who + ", " +
                    std::to_string(result.ReplayedScore) + " Punkte" +
                    (replay->Row ? ", Code " + result.ReplayedCode : std::string()) +
                    (result.Valid ? std::string(".") : " \u2013 " + result.Reason + ".");
      for (char& c : verdictText)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
    }
  }
  watching = replay.has_value();
  EM_ASM({ if (Module["onWatching"]) Module["onWatching"]($0); }, replay ? 1 : 0);
  std::string error;
  if (!wv::TApplication::StartVideo(error)) {
    wv::TApplication::ShowError("Das Spiel kann nicht starten: " + error);
    return 1;
  }
  // The game lives for the page's life: the browser runs its loop after main has returned.
  wv::TFormOptions options;
  options.loadHighscore = !replay;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  options.settingsFile = wv::SettingsFilePath(configHome ? configHome : "", wv::CurrentPathInputs().home);
  if (!replay) options.hallOfFame = hallOfFame;  // watching a recording sends nothing
  options.webPage = "web/index.html";  // beside the page, opened in a new tab
  auto* form = game = new wv::TForm1(options);
  try {
    form->Load();
    if (replay) form->StartReplay(*replay);
    form->Run();
  } catch (const std::exception& e) {
    wv::TApplication::ShowError(std::string("Das Spiel kann nicht starten: ") + e.what());
    return 1;
  }
  return 0;
}
