// Wynball Vezozozi: starts the game, plays a recorded round, or answers a score-code or replay
// question from the command line.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>

#include "common/settings.h"
#include "media/application.h"
#include "scorecode/cli.h"
#include "shell/form.h"
#include "shell/paths.h"

int main(int argc, char** argv) {
  bool handled = false;
  const int status = wv::RunScoreCodeCli(argc, argv, std::cout, std::cerr, handled);
  if (handled) return status;

  // --replay FILE: the recording is read before any window opens, so a bad file is one line and
  // needs no display.
  std::optional<wv::TReplay> replay;
  if (argc == 3 && std::string_view(argv[1]) == "--replay") {
    wv::TReplayReadResult read = wv::ReadReplayFile(argv[2]);
    if (read.Error != wv::TReplayError::None) {
      std::fprintf(stderr, "wynball: %s: %s\n", argv[2], read.Message.c_str());
      return 2;
    }
    replay = std::move(read.Replay);
  }
  std::string error;
  if (!wv::TApplication::StartVideo(error)) {
    std::fprintf(stderr, "wynball: kein Bildschirm erreichbar: %s\n"
                         "wynball: das Spiel braucht eine grafische Oberfläche (X11 oder Wayland).\n", error.c_str());
    return 1;
  }
  int result = 0;
  {
    wv::TFormOptions options;
    options.loadHighscore = !replay;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    options.settingsFile = wv::SettingsFilePath(configHome ? configHome : "", wv::CurrentPathInputs().home);
    wv::TForm1 form(options);
    try {
      form.Load();
      if (replay) form.StartReplay(*replay);
      form.Run();
    } catch (const std::exception& e) {
      wv::TApplication::ShowError(std::string("Das Spiel kann nicht starten: ") + e.what());
      result = 1;
    }
    form.FormDestroy();
  }
  wv::TApplication::Shutdown();
  return result;
}
