// Wynball Vezozozi: starts the game, plays a recorded round, or answers a score-code or replay
// question from the command line.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/message.h"
#include "common/places.h"
#include "halloffame/cli.h"
#include "media/application.h"
#include "cli/commandline.h"
#include "shell/form.h"
#include "shell/paths.h"

int main(int argc, char** argv) {
  // The options answer in the console the game was started from (on Windows the game is a
  // windowed program without a console of its own); the game alone needs none.
  if (argc >= 2) wv::UseParentConsole();
  std::vector<std::string> arguments = wv::Utf8Arguments(argc, argv);
  // --submit FILE [URL]: a recording to the hall of fame, without a window.
  if (arguments.size() >= 2 && arguments[1] == "--submit")
    return wv::halloffame::RunSubmitCli(std::vector<std::string>(arguments.begin() + 2, arguments.end()),
                                        wv::halloffame::ConfigFilePath(), std::cout, std::cerr);
  // --hall-of-fame URL before anything else names the server for this game.
  std::vector<char*> args;
  for (std::string& a : arguments) args.push_back(a.data());
  std::string hallOfFame, hofError;
  bool hofGiven = false;
  if (!wv::halloffame::TakeServerOption(args, hallOfFame, hofGiven, hofError)) {
    wv::PrintMessage(hofError);
    return 2;
  }
  argc = int(args.size());
  args.push_back(nullptr);
  argv = args.data();

  bool handled = false;
  const int status = wv::RunScoreCodeCli(argc, argv, std::cout, std::cerr, handled);
  if (handled) return status;

  // --replay FILE: the recording is read before any window opens, so a bad file is one line and
  // needs no display.
  std::optional<wv::TReplay> replay;
  if (argc == 3 && std::string_view(argv[1]) == "--replay") {
    wv::TReplayReadResult read = wv::ReadReplayFile(argv[2]);
    if (read.Error != wv::TReplayError::None) {
      wv::PrintMessage(std::string(argv[2]) + ": " + read.Message);
      return 2;
    }
    replay = std::move(read.Replay);
  }
  std::string error;
  if (!wv::TApplication::StartVideo(error)) {
    wv::PrintMessage("kein Bildschirm erreichbar: " + error +
                     "\ndas Spiel braucht eine grafische Oberfläche (X11 oder Wayland).");
    return 1;
  }
  int result = 0;
  {
    wv::TFormOptions options;
    options.loadHighscore = !replay;
    options.settingsFile = wv::SettingsFile();
    // The server set on the command line, else the player's configuration file; a broken
    // setting is reported and the game plays without it. Watching a recording needs none.
    if (!replay) {
      if (!hofGiven) {
        const wv::halloffame::TSetting setting = wv::halloffame::ReadConfigFile(wv::halloffame::ConfigFilePath());
        if (!setting.Error.empty()) wv::TApplication::ShowError(setting.Error);
        hallOfFame = setting.Url;
      }
      options.hallOfFame = hallOfFame;
    }
    wv::TForm1 form(options);
    try {
      form.Load();
      if (replay) form.StartReplay(*replay);
      form.Run();
    } catch (const std::exception& e) {
      std::string detail;
      const std::string text = wv::TApplication::PlayerText(e, detail, false);
      wv::TApplication::ShowError("Das Spiel kann nicht starten: " + text, detail);
      result = 1;
    }
    form.FormDestroy();
  }
  wv::TApplication::Shutdown();
  return result;
}
