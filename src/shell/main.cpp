// Wynball Vezozozi: starts the game, plays a recorded round, or answers a score-code or replay
// question from the command line.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

#include "common/message.h"
#include "media/application.h"
#include "scorecode/cli.h"
#include "shell/form.h"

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
