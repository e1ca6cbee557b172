// The message loop: one thread delivers key presses, window changes, the window timer and the
// frame timer's idle ticks to the main window's handlers, one after the other.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "media/display.h"
#include "media/input.h"
#include "media/timer.h"

namespace wv {

struct TAppHandlers {
  std::function<void(uint16_t key, bool repeated)> KeyDown;  // repeated: the key's auto-repeat
  std::function<void()> Resize;  // the window was restored or resized (not by the game's own minimise)
  std::function<void()> CloseRequested;  // close button, SIGINT, SIGTERM
  std::function<void()> Deactivate;  // the window lost the keyboard focus or was minimised
  std::function<void()> WindowModeChanged;  // Alt+Enter switched between full screen and a window
  std::function<void(TPadButton, bool repeated)> PadButton;  // a pad's button was pressed (or a held direction repeats)
};

class TApplication {
 public:
  // Starts the platform's event and timer services; video only with a display. Returns false
  // with a message when the video system cannot start (no display).
  static bool StartVideo(std::string& error);
  static void StartAudio();
  static void Shutdown();

  // Runs until terminated is set. Every handler runs to completion before the next event;
  // an error escaping a handler is shown to the player and the loop goes on.
  static void Run(TDXDraw& display, TDXTimer& frameTimer, TTimer& clockTimer, TDXInput& input,
                  const TAppHandlers& handlers, const bool& terminated);

  // Shows an error: on stderr, and in a message box where a desktop can show one. detail (a
  // library's own words, English as a rule) goes to stderr only, after the message.
  static void ShowError(const std::string& message, const std::string& detail = "");
  // Runs a handler; an error escaping it is shown and swallowed.
  static void Guard(const std::function<void()>& handler);
  // What the player is told of an error escaping a handler: the game's own errors as they are
  // (German); a library's (the file system's, the memory's, any other) in German words, with its
  // own text as detail.
  // goesOn: the game plays on after it (not at start-up).
  static std::string PlayerText(const std::exception& error, std::string& detail, bool goesOn = true);
  // Hands a page or file to the desktop's browser; never waits for it.
  static bool OpenUrl(const std::string& url);
  // The platform virtual-key code of a key press (letters by the letter the layout types).
  static uint16_t KeyPressToVk(int keySym, int scancode);
  // Folder of the executable, with a trailing slash.
  static std::string ExecutableDir();
};

}  // namespace wv
