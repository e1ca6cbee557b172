// Wynball Vezozozi: starts the game, or answers a score-code question from the command line.
#include <cstdio>
#include <iostream>

#include "media/application.h"
#include "scorecode/cli.h"
#include "shell/form.h"

int main(int argc, char** argv) {
  bool handled = false;
  const int status = wv::RunScoreCodeCli(argc, argv, std::cout, std::cerr, handled);
  if (handled) return status;

  std::string error;
  if (!wv::TApplication::StartVideo(error)) {
    std::fprintf(stderr, "wynball: cannot open a display: %s\n"
                         "wynball: the game needs a graphical desktop (X11 or Wayland).\n", error.c_str());
    return 1;
  }
  int result = 0;
  {
    wv::TForm1 form;
    try {
      form.Load();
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
